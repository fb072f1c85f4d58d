# Installs what depends on where the install prefix puts it (the prefix of
# `cmake --install --prefix`, or /usr in the package): the box's README,
# naming the installed files; the nightly job's unit,
# naming the installed program and configuration, and the configuration (the
# build's sync.conf: the example with every source commented out), unless one
# is there already.
# QUARNEL_SOURCE_DIR and QUARNEL_BINARY_DIR are set by the install step
# before this script.
set(prefix "${CMAKE_INSTALL_PREFIX}")
if(prefix STREQUAL "/usr")
    set(confdir "/etc/quarnel")
else()
    set(confdir "${prefix}/etc/quarnel")
endif()
set(QUARNEL_BINDIR "${prefix}/bin")
set(QUARNEL_CONFFILE "${confdir}/sync.conf")

# The installed README is the box's: what is installed, the first night,
# watching and removing, the files named where the prefix puts them.
set(docdir "${prefix}/share/doc/quarnel")
file(READ "${QUARNEL_SOURCE_DIR}/packaging/README.box.md" readme)
string(REPLACE "/usr/bin/" "${QUARNEL_BINDIR}/" readme "${readme}")
string(REPLACE "/usr/share/doc/quarnel" "${docdir}" readme "${readme}")
string(REPLACE "/usr/lib/systemd/system/" "${prefix}/lib/systemd/system/" readme "${readme}")
string(REPLACE "/etc/quarnel" "${confdir}" readme "${readme}")
message(STATUS "Installing: $ENV{DESTDIR}${docdir}/README.md")
file(WRITE "$ENV{DESTDIR}${docdir}/README.md" "${readme}")

set(unit "$ENV{DESTDIR}${prefix}/lib/systemd/system/quarnel-sync.service")
message(STATUS "Installing: ${unit}")
configure_file("${QUARNEL_SOURCE_DIR}/systemd/quarnel-sync.service.in" "${unit}" @ONLY)

set(conf "$ENV{DESTDIR}${QUARNEL_CONFFILE}")
if(EXISTS "${conf}")
    message(STATUS "Up-to-date (the owner's): ${conf}")
    return()
endif()
# file(INSTALL) puts DESTDIR before the destination by itself.
file(INSTALL "${QUARNEL_BINARY_DIR}/sync.conf" DESTINATION "${confdir}")
