# Cross build for Debian mipsel (mipsel-linux-gnu), run under qemu-mipsel.
set(CMAKE_SYSTEM_PROCESSOR mipsel)
set(QUARNEL_DEB_ARCH mipsel)
set(QUARNEL_TRIPLE mipsel-linux-gnu)
set(QUARNEL_QEMU mipsel)
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)
