# Shared target helpers: warnings, sanitizers, tests, fuzzers and benchmarks.

set(TESSALY_WARNINGS
    -Wall -Wextra -Wpedantic -Wshadow -Wformat=2 -Wcast-qual -Wnull-dereference
    -Wno-missing-field-initializers)
if(TESSALY_WERROR)
  list(APPEND TESSALY_WARNINGS -Werror)
endif()

if(TESSALY_SANITIZE)
  # GCC's "undefined" leaves out float-to-integer conversions that do not fit
  # (clang's, in the fuzz configuration, has them): asked for by name.
  add_compile_options(-fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined,float-cast-overflow)
endif()
if(TESSALY_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "TESSALY_FUZZ needs clang (configure with CXX=clang++-14)")
  endif()
  add_compile_options(-fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
  # The fuzz configuration builds only the fuzzers and what they link.
  add_custom_target(fuzzers)
endif()

# Each function and data object in a section of its own, so that the one
# statically linked program can leave out what nothing it runs reaches (its
# link asks for --gc-sections). Every other link keeps every section: the
# shared libraries keep all they export.
if(NOT TESSALY_SANITIZE AND NOT TESSALY_FUZZ)
  add_compile_options(-ffunction-sections -fdata-sections)
endif()

# Warnings for the project's own targets.
function(tessaly_warnings target)
  target_compile_options(${target} PRIVATE ${TESSALY_WARNINGS})
endfunction()

include(GNUInstallDirs)

# The libraries named in TESSALY_SHARED_LIBRARIES (set before they are added)
# also ship as shared libraries, for the programs linked dynamically. Each is
# compiled once, position-independent, into its static library; <name>_shared
# is that whole archive linked as a shared library (file lib<name>.so). A
# dependency on such a library is its static form, and its shared form for a
# target linked with tessaly_link_shared - down the whole chain.
if(NOT TESSALY_FUZZ)
  # The one source of every shared library: its code is the archive's.
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/tessaly_shared_library.cpp
       CONTENT "// The code of a shared library of the toolkit is its static archive, linked whole.\n")
endif()

# tessaly_add_library(<name> SOURCES ... [PUBLIC_INCLUDE ...] [DEPS ...])
# One static library per subproject (and its shared form, see above).
function(tessaly_add_library name)
  cmake_parse_arguments(A "" "" "SOURCES;PUBLIC_INCLUDE;DEPS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  target_include_directories(${name} PUBLIC ${A_PUBLIC_INCLUDE})
  set(deps)
  foreach(dep ${A_DEPS})
    if(TARGET ${dep}_shared)
      list(APPEND deps "$<IF:$<BOOL:$<TARGET_PROPERTY:TESSALY_LINK_SHARED>>,${dep}_shared,${dep}>")
    else()
      list(APPEND deps ${dep})
    endif()
  endforeach()
  if(deps)
    target_link_libraries(${name} PUBLIC ${deps})
  endif()
  tessaly_warnings(${name})
  if(TESSALY_FUZZ OR NOT name IN_LIST TESSALY_SHARED_LIBRARIES)
    return()
  endif()
  add_library(${name}_shared SHARED ${CMAKE_BINARY_DIR}/tessaly_shared_library.cpp)
  # The shared libraries lie in one folder, in the build tree as installed.
  set_target_properties(${name}_shared PROPERTIES
      OUTPUT_NAME ${name} TESSALY_LINK_SHARED ON INSTALL_RPATH "$ORIGIN" BUILD_WITH_INSTALL_RPATH ON)
  target_link_libraries(${name}_shared PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${name}>")
  target_include_directories(${name}_shared INTERFACE $<TARGET_PROPERTY:${name},INTERFACE_INCLUDE_DIRECTORIES>)
  if(NOT TESSALY_SANITIZE)
    # Every symbol is found in the library or those it links (the sanitizers'
    # runtime is the program's).
    target_link_options(${name}_shared PRIVATE -Wl,--no-undefined)
  endif()
  install(TARGETS ${name}_shared LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
endfunction()

# tessaly_add_layer(<library> <folder> SOURCES ... [SEES <folder>...] [USES <folder>...]
#                   [HEADERS <folder>/<header>...] [INCLUDE <dir>...] [LIBS ...])
# One folder of a library's src/ as its own object library, <library>_<folder>,
# whose objects go into <library>. It sees its own folder and public headers
# (include/<folder>/, where the library keeps them), those of the folders named
# after SEES, only the public headers of the folders named after USES, the
# single headers (private or public) of other folders named after HEADERS
# (nothing else there), the INCLUDE folders and what LIBS give; nothing else of
# the library, so an include of a folder it may not see does not compile.
function(tessaly_add_layer library folder)
  cmake_parse_arguments(A "" "" "SOURCES;SEES;USES;HEADERS;INCLUDE;LIBS" ${ARGN})
  set(target ${library}_${folder})
  set(src ${CMAKE_CURRENT_SOURCE_DIR}/src)
  list(TRANSFORM A_SOURCES PREPEND ${src}/${folder}/)
  add_library(${target} OBJECT ${A_SOURCES})
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)   # also in the shared library
  set(dirs)
  foreach(seen ${folder} ${A_SEES})
    list(APPEND dirs ${src}/${seen})
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/include/${seen})
      list(APPEND dirs ${CMAKE_CURRENT_SOURCE_DIR}/include/${seen})
    endif()
  endforeach()
  foreach(used ${A_USES})
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/include/${used})
      list(APPEND dirs ${CMAKE_CURRENT_SOURCE_DIR}/include/${used})
    endif()
  endforeach()
  if(A_HEADERS)
    set(shown ${CMAKE_CURRENT_BINARY_DIR}/shown_headers/${folder})
    file(REMOVE_RECURSE ${shown})
    file(MAKE_DIRECTORY ${shown})
    foreach(header ${A_HEADERS})
      get_filename_component(name ${header} NAME)
      set(path ${src}/${header})
      if(NOT EXISTS ${path})
        set(path ${CMAKE_CURRENT_SOURCE_DIR}/include/${header})
      endif()
      if(NOT EXISTS ${path})
        message(FATAL_ERROR "tessaly_add_layer(${folder}): no header ${header}")
      endif()
      file(CREATE_LINK ${path} ${shown}/${name} SYMBOLIC)
    endforeach()
    list(APPEND dirs ${shown})
  endif()
  target_include_directories(${target} PRIVATE ${dirs} ${A_INCLUDE})
  target_link_libraries(${target} PRIVATE ${A_LIBS})
  tessaly_warnings(${target})
  target_sources(${library} PRIVATE $<TARGET_OBJECTS:${target}>)
endfunction()

# tessaly_add_layering_probe(<name> LAYER <target> HEADER <header> [REFUSED] [LIBS ...])
# A test that compiles one #include of <header> with the include folders of the
# layer target <target>: with REFUSED it passes when the header is not found
# there (the layer may not see it), else when it compiles (the control).
function(tessaly_add_layering_probe name)
  if(NOT TESSALY_TESTS OR TESSALY_FUZZ)
    return()
  endif()
  cmake_parse_arguments(A "REFUSED" "LAYER;HEADER" "LIBS" ${ARGN})
  set(target layering_${name})
  add_library(${target} OBJECT EXCLUDE_FROM_ALL ${PROJECT_SOURCE_DIR}/cmake/layering_probe.cpp)
  target_include_directories(${target} PRIVATE $<TARGET_PROPERTY:${A_LAYER},INCLUDE_DIRECTORIES>)
  target_link_libraries(${target} PRIVATE ${A_LIBS})
  target_compile_definitions(${target} PRIVATE TESSALY_PROBE_HEADER="${A_HEADER}")
  add_test(NAME ${name} COMMAND ${CMAKE_COMMAND} --build ${PROJECT_BINARY_DIR} --target ${target})
  set_tests_properties(${name} PROPERTIES LABELS layering RESOURCE_LOCK build_tree)
  if(A_REFUSED)
    set_tests_properties(${name} PROPERTIES PASS_REGULAR_EXPRESSION "${A_HEADER}: No such file or directory")
  endif()
endfunction()

# tessaly_add_layering_probes(<library> ROWS <row>... [LIBS ...])
# The layering probes of a library's folders, from a table: each row names the
# folder, a header it may not see and a header it may see (the control), "-"
# for none. Each test is named <short>_layering.<folder>_includes_<header>,
# <short> being the library's name without "tessaly_".
function(tessaly_add_layering_probes library)
  cmake_parse_arguments(A "" "" "ROWS;LIBS" ${ARGN})
  string(REGEX REPLACE "^tessaly_" "" short ${library})
  foreach(row ${A_ROWS})
    string(REGEX MATCHALL "[^ ]+" fields "${row}")
    list(GET fields 0 layer)
    list(GET fields 1 refused)
    list(GET fields 2 allowed)
    if(NOT refused STREQUAL "-")
      tessaly_add_layering_probe(${short}_layering.${layer}_includes_${refused}
          LAYER ${library}_${layer} HEADER ${refused} REFUSED LIBS ${A_LIBS})
    endif()
    if(NOT allowed STREQUAL "-")
      tessaly_add_layering_probe(${short}_layering.${layer}_includes_${allowed}
          LAYER ${library}_${layer} HEADER ${allowed} LIBS ${A_LIBS})
    endif()
  endforeach()
endfunction()

# tessaly_link_shared(<program>): the program links the shared forms of the
# toolkit's libraries and finds them through one run path relative to itself,
# the same in the build tree as installed: the library folder as it lies from
# the program folder (lib/ from bin/). The build tree puts the shared
# libraries there, next to this program's folder. The run path is never
# rewritten at installation, so it holds no padding (an empty entry would be
# the working folder).
function(tessaly_link_shared target)
  file(RELATIVE_PATH libraries /${CMAKE_INSTALL_BINDIR} /${CMAKE_INSTALL_LIBDIR})
  get_filename_component(folder ${CMAKE_CURRENT_BINARY_DIR}/${libraries} ABSOLUTE)
  foreach(library ${TESSALY_SHARED_LIBRARIES})
    set_target_properties(${library}_shared PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${folder})
  endforeach()
  set_target_properties(${target} PROPERTIES
      TESSALY_LINK_SHARED ON INSTALL_RPATH "$ORIGIN/${libraries}" BUILD_WITH_INSTALL_RPATH ON)
endfunction()

# Per-test scratch folders live here, never in the world-writable /tmp.
set(TESSALY_TEST_SCRATCH ${CMAKE_BINARY_DIR}/test-scratch)

# tessaly_add_gtest(<name> SOURCES ... [LIBS ...] [LABELS ...])
function(tessaly_add_gtest name)
  if(NOT TESSALY_TESTS OR TESSALY_FUZZ)
    return()
  endif()
  cmake_parse_arguments(A "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  find_package(GTest REQUIRED)
  include(GoogleTest)
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE
      TESSALY_TEST_SCRATCH="${TESSALY_TEST_SCRATCH}"
      TESSALY_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
      TESSALY_BINARY_DIR="${PROJECT_BINARY_DIR}")
  tessaly_warnings(${name})
  gtest_discover_tests(${name}
      DISCOVERY_MODE PRE_TEST
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
      PROPERTIES LABELS "${A_LABELS}")
endfunction()

# tessaly_add_fuzzer(<name> SOURCES ... [LIBS ...] CORPUS <dir> [DICT <file>] [SECONDS n])
# Built and run only in the fuzz configuration; the run is bounded in time and
# works on a copy of the seed corpus, so the repository is never written. A
# dictionary (libFuzzer -dict) holds the magic values that gate the depths.
function(tessaly_add_fuzzer name)
  if(NOT TESSALY_FUZZ)
    return()
  endif()
  cmake_parse_arguments(A "" "CORPUS;DICT;SECONDS" "SOURCES;LIBS" ${ARGN})
  if(NOT A_SECONDS)
    set(A_SECONDS 60)
  endif()
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  add_dependencies(fuzzers ${name})
  tessaly_warnings(${name})
  set(work ${CMAKE_CURRENT_BINARY_DIR}/${name}-corpus)
  add_test(NAME ${name}
      COMMAND ${CMAKE_COMMAND} -DFUZZER=$<TARGET_FILE:${name}> -DSEED=${A_CORPUS}
              -DWORK=${work} -DSECONDS=${A_SECONDS} -DDICT=${A_DICT}
              -P ${PROJECT_SOURCE_DIR}/cmake/RunFuzzer.cmake)
  set_tests_properties(${name} PROPERTIES LABELS fuzz TIMEOUT 900)
endfunction()

# tessaly_add_benchmark(<name> SOURCES ... [LIBS ...])
# Built in the normal configuration; run by hand, never as a timed test.
function(tessaly_add_benchmark name)
  if(NOT TESSALY_TESTS OR TESSALY_FUZZ OR TESSALY_SANITIZE)
    return()
  endif()
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS} benchmark::benchmark benchmark::benchmark_main)
  tessaly_warnings(${name})
endfunction()
