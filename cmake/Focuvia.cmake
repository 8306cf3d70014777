# Helpers that keep the per-folder CMake files short: a library is every source file of
# its folder (subfolders included), so adding a file needs no edit here.

# focuvia_library(<target> <folder> [EXCLUDE <subfolder>] [DEPS <targets...>])
function(focuvia_library target folder)
  cmake_parse_arguments(ARG "" "EXCLUDE" "DEPS" ${ARGN})
  file(GLOB_RECURSE all CONFIGURE_DEPENDS
       ${folder}/*.cpp ${folder}/*.c ${folder}/*.h ${folder}/*.ui)
  if(ARG_EXCLUDE)
    list(FILTER all EXCLUDE REGEX "/${folder}/${ARG_EXCLUDE}/")
  endif()
  set(sources ${all})
  list(FILTER sources INCLUDE REGEX "\\.(cpp|c)$")
  if(sources)
    add_library(${target} STATIC ${all})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# focuvia_tests(<name> <folder> LIBS <targets...>): one GoogleTest program per test folder.
function(focuvia_tests name folder)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${folder}/*.cpp)
  # Test files built on POSIX systems only (FOCUVIA_POSIX_ONLY_TESTS, with the reasons, in
  # tests/CMakeLists.txt).
  if(WIN32)
    foreach(posix_only ${FOCUVIA_POSIX_ONLY_TESTS})
      list(FILTER sources EXCLUDE REGEX "/tests/${posix_only}$")
    endforeach()
  endif()
  if(NOT sources)
    return()
  endif()
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS ${folder}/*.h)
  add_executable(test_${name} ${sources} ${headers})
  target_link_libraries(test_${name} PRIVATE ${ARG_LIBS} focuvia_testsupport GTest::gtest GTest::gmock)
  target_compile_definitions(test_${name} PRIVATE
    FOCUVIA_TEST_DATA="${PROJECT_SOURCE_DIR}/tests/data"
    FOCUVIA_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    FOCUVIA_BINARY_DIR="${PROJECT_BINARY_DIR}")
  # A cross-built test program cannot be listed on the build machine: scripts/test-windows.sh
  # runs it under Wine instead.
  if(CMAKE_CROSSCOMPILING)
    return()
  endif()
  gtest_discover_tests(test_${name}
    DISCOVERY_TIMEOUT 120
    # The tests find the programs of the build themselves, so a test program run alone
    # behaves as under ctest.
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
               TIMEOUT 900)
endfunction()
