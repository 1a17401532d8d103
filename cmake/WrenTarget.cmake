# Common compile settings for the project's own targets. Third-party headers come in as system
# includes through their imported targets, so warnings (and -Werror in CI) apply to our code only.
add_library(wren_options INTERFACE)
target_compile_options(wren_options INTERFACE -Wall -Wextra -Wno-missing-field-initializers)
if(WREN_WERROR)
  target_compile_options(wren_options INTERFACE -Werror)
endif()
if(WREN_SANITIZE)
  set(_san -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_compile_options(wren_options INTERFACE ${_san} -O0 -g1)
  target_link_options(wren_options INTERFACE ${_san})
endif()

# wren_add_library(name DIR dir DEPS ...): one library per source folder, sources globbed so that a
# new type is a new header/source pair and nothing else.
function(wren_add_library name)
  cmake_parse_arguments(A "" "DIR" "DEPS;PRIVATE_DEPS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE _src CONFIGURE_DEPENDS "${A_DIR}/*.cpp")
  foreach(_ex IN LISTS A_EXCLUDE)
    list(FILTER _src EXCLUDE REGEX "${_ex}")
  endforeach()
  if(NOT _src)
    # A layer whose first type has not been written yet.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE "${PROJECT_SOURCE_DIR}/src")
    target_link_libraries(${name} INTERFACE ${A_DEPS} wren_options)
    return()
  endif()
  add_library(${name} STATIC ${_src})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
  target_link_libraries(${name} PUBLIC ${A_DEPS} wren_options PRIVATE ${A_PRIVATE_DEPS})
endfunction()

# wren_add_test_suite(name DIR dir DEPS ...): one GoogleTest executable per tested layer.
function(wren_add_test_suite name)
  cmake_parse_arguments(A "" "DIR" "DEPS" ${ARGN})
  file(GLOB_RECURSE _src CONFIGURE_DEPENDS "${A_DIR}/*.cpp")
  if(NOT _src)
    return()
  endif()
  add_executable(${name} ${_src})
  target_link_libraries(${name} PRIVATE ${A_DEPS} wren_test_support GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "WREN_SOURCE_DIR=${PROJECT_SOURCE_DIR};WREN_BUILD_DIR=${PROJECT_BINARY_DIR}")
endfunction()
