# hidapi (the system's natively; for Windows the setup script's build or, with MSVC, vcpkg's)
# and GoogleTest (Debian's package natively, its sources for Windows, or an installed package elsewhere).
if(WIN32 AND NOT CMAKE_CROSSCOMPILING)
  find_package(hidapi CONFIG QUIET)
endif()
if(TARGET hidapi::hidapi)
  add_library(hidapi ALIAS hidapi::hidapi)
  add_library(hidapi_headers INTERFACE)
  target_include_directories(hidapi_headers INTERFACE
                             $<TARGET_PROPERTY:hidapi::hidapi,INTERFACE_INCLUDE_DIRECTORIES>)
elseif(WIN32)
  find_path(HIDAPI_HEADER_DIR hidapi.h
            PATHS ${VISTREL_DEPS}/hidapi-win64/include/hidapi NO_DEFAULT_PATH
            NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  find_library(HIDAPI_LIBRARY hidapi
               PATHS ${VISTREL_DEPS}/hidapi-win64/lib NO_DEFAULT_PATH
               NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  add_library(hidapi STATIC IMPORTED)
  set_target_properties(hidapi PROPERTIES IMPORTED_LOCATION ${HIDAPI_LIBRARY}
                        INTERFACE_INCLUDE_DIRECTORIES ${HIDAPI_HEADER_DIR})
else()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(HIDAPI REQUIRED IMPORTED_TARGET GLOBAL hidapi-hidraw)
  add_library(hidapi ALIAS PkgConfig::HIDAPI)
endif()
# The header alone, for code that implements the hidapi calls itself (the simulator).
if(NOT TARGET hidapi_headers)
  add_library(hidapi_headers INTERFACE)
  target_include_directories(hidapi_headers INTERFACE ${HIDAPI_HEADER_DIR} ${HIDAPI_INCLUDE_DIRS})
endif()

# Natively the installed libraries serve, so that the native trees do not build them each time.
if(NOT CMAKE_CROSSCOMPILING)
  find_package(GTest CONFIG QUIET)
endif()
if(NOT GTest_FOUND)
  if(EXISTS /usr/src/googletest/CMakeLists.txt)
    set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  else()
    find_package(GTest CONFIG REQUIRED)
  endif()
endif()

if(NOT WIN32)
  find_package(benchmark QUIET)
endif()
