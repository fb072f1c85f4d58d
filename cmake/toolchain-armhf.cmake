# Cross build for Debian armhf (arm-linux-gnueabihf), run under qemu-arm.
set(CMAKE_SYSTEM_PROCESSOR arm)
set(QUARNEL_DEB_ARCH armhf)
set(QUARNEL_TRIPLE arm-linux-gnueabihf)
set(QUARNEL_QEMU arm)
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)
