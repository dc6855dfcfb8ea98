# The Windows tree parses windows.h, DirectShow, GoogleTest and the standard library once rather
# than in every file: each C++ library and program reuses one set of precompiled headers, the test
# programs a set of their own since they build with other flags (vistrel_test). The CH375 layer
# is left out: it defines its GUIDs by including initguid.h before the system headers.
set(vistrel_common_headers <windows.h> <algorithm> <cstdint> <cstdio> <cstring> <functional> <memory>
    <string> <vector>)
set(vistrel_no_shared_headers ch375)

file(WRITE ${CMAKE_BINARY_DIR}/generated/precompiled_headers.cpp "")
add_library(program_headers OBJECT ${CMAKE_BINARY_DIR}/generated/precompiled_headers.cpp)
target_precompile_headers(program_headers PRIVATE ${vistrel_common_headers} <dshow.h>)

add_library(test_headers OBJECT ${CMAKE_BINARY_DIR}/generated/precompiled_headers.cpp)
target_link_libraries(test_headers PRIVATE GTest::gtest)
target_compile_options(test_headers PRIVATE $<$<CONFIG:RelWithDebInfo>:-O1> -g1)
target_precompile_headers(test_headers PRIVATE ${vistrel_common_headers} <gtest/gtest.h> <atomic> <chrono>
                          <fstream> <thread>)

# Gives every C++ target of ours in dir and below that has no set of its own the program's set.
function(vistrel_share_precompiled_headers dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    get_target_property(sources ${target} SOURCES)
    get_target_property(own ${target} PRECOMPILE_HEADERS_REUSE_FROM)
    get_target_property(home ${target} SOURCE_DIR)
    if(NOT home MATCHES "^${PROJECT_SOURCE_DIR}" OR NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$" OR NOT own STREQUAL "own-NOTFOUND"
       OR target IN_LIST vistrel_no_shared_headers OR target MATCHES "_headers$")
      continue()
    endif()
    if(sources MATCHES "\\.cpp(;|$)")
      target_precompile_headers(${target} REUSE_FROM program_headers)
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    vistrel_share_precompiled_headers(${subdir})
  endforeach()
endfunction()
