# SPDX-License-Identifier: MIT
# The core: every folder of src/ below the front-ends, as one static library. The main build
# and the fuzz build both make theirs here and differ only in the flags they add to it.
set(PEXOM_SOURCE_ROOT ${CMAKE_CURRENT_LIST_DIR}/..)

# The content decoders beside zlib: Debian's libbrotli-dev and libzstd-dev, found by pkg-config.
find_package(PkgConfig REQUIRED)
pkg_check_modules(BROTLIDEC REQUIRED IMPORTED_TARGET libbrotlidec)
pkg_check_modules(ZSTD REQUIRED IMPORTED_TARGET libzstd)

# pexom_add_core(NAME VERSION): the core as the static library NAME, reporting VERSION.
function(pexom_add_core name version)
    set(root ${PEXOM_SOURCE_ROOT}/src)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS
         ${root}/text/*.cpp ${root}/platform/*.cpp ${root}/report/*.cpp ${root}/config/*.cpp
         ${root}/lists/*.cpp ${root}/cache/*.cpp ${root}/filter/*.cpp ${root}/http/*.cpp
         ${root}/server/*.cpp)
    # The application layer, without the front-ends in its subfolders.
    file(GLOB application CONFIGURE_DEPENDS ${root}/app/*.cpp)
    add_library(${name} STATIC ${sources} ${application})
    target_include_directories(${name} PUBLIC ${root})
    target_compile_definitions(${name} PRIVATE PEXOM_VERSION="${version}")
    target_link_libraries(${name} PUBLIC Threads::Threads ZLIB::ZLIB OpenSSL::SSL OpenSSL::Crypto
                                         PkgConfig::BROTLIDEC PkgConfig::ZSTD)
endfunction()
