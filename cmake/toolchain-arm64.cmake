# Cross build for Debian arm64 (aarch64-linux-gnu), run under qemu-aarch64.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(QUARNEL_DEB_ARCH arm64)
set(QUARNEL_TRIPLE aarch64-linux-gnu)
set(QUARNEL_QEMU aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)
