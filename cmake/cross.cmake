# Shared part of the cross toolchain files: Debian's cross compiler for
# QUARNEL_TRIPLE, the target's libraries unpacked into a sysroot by
# scripts/cross.sh, and qemu-user to run what is built (the tests, and the
# programs the tests start).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${QUARNEL_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${QUARNEL_TRIPLE}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${QUARNEL_TRIPLE})

set(QUARNEL_SYSROOT "${CMAKE_CURRENT_LIST_DIR}/../build-cross/sysroot-${QUARNEL_DEB_ARCH}"
    CACHE PATH "The target's -dev packages, unpacked")
get_filename_component(QUARNEL_SYSROOT "${QUARNEL_SYSROOT}" ABSOLUTE)
set(_libs "${QUARNEL_SYSROOT}/usr/lib/${QUARNEL_TRIPLE}")

set(CMAKE_FIND_ROOT_PATH "${QUARNEL_SYSROOT}" /usr/${QUARNEL_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The libraries' own dependencies (libicu for libxml2, say) are found at link time here.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-Wl,-rpath-link,${_libs}:${QUARNEL_SYSROOT}/lib/${QUARNEL_TRIPLE}")

set(ENV{PKG_CONFIG_LIBDIR} "${_libs}/pkgconfig:${QUARNEL_SYSROOT}/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "${QUARNEL_SYSROOT}")

set(CMAKE_CROSSCOMPILING_EMULATOR
    qemu-${QUARNEL_QEMU} -L /usr/${QUARNEL_TRIPLE}
    -E LD_LIBRARY_PATH=/usr/${QUARNEL_TRIPLE}/lib:${_libs}:${QUARNEL_SYSROOT}/lib/${QUARNEL_TRIPLE})
