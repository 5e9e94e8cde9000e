# Build settings shared by every target of the project.

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(CMAKE_C_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
endif()

set(CMAKE_UNITY_BUILD ON)
set(CMAKE_UNITY_BUILD_BATCH_SIZE 8)
set(CMAKE_AUTOMOC OFF)

find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets PrintSupport Network Test)
find_package(ZLIB REQUIRED)
find_package(PkgConfig REQUIRED)

# Narrow literals are GBK at run time (GB18030 equals GBK on every GBK
# character); sources are UTF-8.
set(SYS_COMMON_FLAGS -finput-charset=UTF-8 -fexec-charset=GB18030
    -Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers)
if(SYS_WERROR)
  list(APPEND SYS_COMMON_FLAGS -Werror)
endif()
if(SYS_SANITIZE)
  list(APPEND SYS_COMMON_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer
       -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# The project's own libraries, one per source folder. A folder that has no
# sources yet defines no target; linking to it is then skipped.
set(SYS_OWN_LIBS gbktext rtl fs win xbase gui net zipfile xls chart richtext
    classlib common common_system common_widgets controls shareapi codeedit calc calcforms sheet runtime units exchange analysis
    totals reports datatools import dsnmodel dsnformula dsneditor dsnshell taskbuilder)

function(sys_filter_libs out)
  set(result)
  foreach(lib IN LISTS ARGN)
    if(lib IN_LIST SYS_OWN_LIBS AND NOT TARGET ${lib})
      continue()
    endif()
    list(APPEND result ${lib})
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

set(SYS_QT_PCH <QtCore/QtCore> <QtGui/QtGui> <QtWidgets/QtWidgets>)

# sys_library(<name> [QT] SOURCES ... [LIBS ...])
# One static library per source folder; QT links Qt Widgets and uses the
# precompiled Qt headers.
function(sys_library name)
  cmake_parse_arguments(ARG "QT" "" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_SOURCES)
    return()
  endif()
  sys_filter_libs(ARG_LIBS ${ARG_LIBS})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${SYS_COMMON_FLAGS})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  if(ARG_QT)
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
    target_link_libraries(${name} PUBLIC Qt6::Widgets Qt6::PrintSupport)
    target_precompile_headers(${name} PRIVATE ${SYS_QT_PCH})
  endif()
endfunction()

# sys_program(<name> [QT] [CONSOLE] SOURCES ... [LIBS ...])
function(sys_program name)
  cmake_parse_arguments(ARG "QT" "" "SOURCES;LIBS" ${ARGN})
  sys_filter_libs(ARG_LIBS ${ARG_LIBS})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${SYS_COMMON_FLAGS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  if(ARG_QT)
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
    target_link_libraries(${name} PRIVATE Qt6::Widgets Qt6::PrintSupport)
  endif()
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
endfunction()
