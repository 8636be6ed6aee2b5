# One static library per source folder. Sources are picked up by glob so that a
# new file in a subsystem needs no edit here; a folder with no sources yet
# becomes an interface library so dependents link the same way either way.
# Files named *_win32.cpp build only for Windows, *_posix.cpp only elsewhere:
# the operating system is chosen by file, never by #ifdef outside the platform.
if(WIN32)
  set(LKS_OTHER_OS_SUFFIX "_posix\\.cpp$")
else()
  set(LKS_OTHER_OS_SUFFIX "_win32\\.cpp$")
endif()

function(lks_subsystem target folder)
  cmake_parse_arguments(ARG "" "" "DEPS;EXCLUDE" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${folder}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "${LKS_OTHER_OS_SUFFIX}")
  foreach(ex IN LISTS ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${ex}")
  endforeach()
  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# One GoogleTest executable per test folder.
function(lks_test_folder name folder)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${folder}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "${LKS_OTHER_OS_SUFFIX}")
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} lks_testsupport GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR} DISCOVERY_TIMEOUT 30
                       PROPERTIES ENVIRONMENT "LKS_SOURCE_DIR=${PROJECT_SOURCE_DIR};LKS_BINARY_DIR=${PROJECT_BINARY_DIR}")
endfunction()
