# Installs what depends on where the install prefix puts it (the prefix of
# `cmake --install --prefix`, or /usr in the package): the README, its
# first steps naming the installed files; the nightly job's unit,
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

# The README's first steps name the files as they are installed.
set(docdir "${prefix}/share/doc/quarnel")
file(READ "${QUARNEL_SOURCE_DIR}/README.md" readme)
foreach(file schema.sql services.sql sync.conf channels.map)
    string(REPLACE "examples/${file}" "${docdir}/${file}" readme "${readme}")
endforeach()
string(REPLACE "examples/make-" "${docdir}/examples/make-" readme "${readme}")
string(REPLACE "build-demo/quarnel" "quarnel" readme "${readme}")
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
