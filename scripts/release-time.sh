# Sourced by the build scripts: time stamps compiled or written into what is built (__DATE__, the manual
# page, the package's files) are the release's, from the changelog's last entry, so the same commit always
# builds the same bytes. A SOURCE_DATE_EPOCH already set is kept.
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    SOURCE_DATE_EPOCH="$(dpkg-parsechangelog -l "$(dirname "${BASH_SOURCE[0]}")/../packaging/changelog" -STimestamp)"
    export SOURCE_DATE_EPOCH
fi
