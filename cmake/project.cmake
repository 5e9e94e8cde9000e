# Build settings shared by every target of the project.

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  # Without this sloppiness ccache caches nothing that uses a precompiled
  # header.
  set(launcher ${CMAKE_COMMAND} -E env CCACHE_SLOPPINESS=pch_defines,time_macros ${CCACHE_PROGRAM})
  set(CMAKE_C_COMPILER_LAUNCHER ${launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${launcher})
endif()

# lld links the large sanitizer test programs in about a third of the time
# the default linker takes.
find_program(SYS_LLD ld.lld)
if(SYS_LLD)
  add_link_options(-fuse-ld=lld)
endif()

set(CMAKE_UNITY_BUILD ON)
# Sixteen sources a unit: each object file pays for loading the precompiled
# header and for its own copy of every inline function it uses, which cost a
# third of the sanitizer build at eight.
set(CMAKE_UNITY_BUILD_BATCH_SIZE 16)
set(CMAKE_AUTOMOC OFF)

find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets PrintSupport Network Test)
find_package(ZLIB REQUIRED)
find_package(CURL REQUIRED)
find_package(PkgConfig REQUIRED)

# Narrow literals are GBK at run time (GB18030 equals GBK on every GBK
# character); sources are UTF-8. A precompiled header GCC refuses fails the
# build (-Winvalid-pch) instead of silently costing the time.
set(SYS_COMMON_FLAGS -finput-charset=UTF-8 -fexec-charset=GB18030
    -Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers -Winvalid-pch)
if(SYS_WERROR)
  list(APPEND SYS_COMMON_FLAGS -Werror)
endif()
# GCC collects its garbage from a heap of 128 MB on; the sanitizer builds'
# units grow past a gigabyte, and collecting from 1 GB on takes a tenth off
# compiling a test unit (a sixteenth off a library's) for about 400 MB more
# memory per job.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  list(APPEND SYS_COMMON_FLAGS --param=ggc-min-expand=100 --param=ggc-min-heapsize=1048576)
endif()
if(SYS_SANITIZE)
  list(APPEND SYS_COMMON_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer
       -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(SYS_TSAN)
  if(SYS_SANITIZE)
    message(FATAL_ERROR "SYS_TSAN and SYS_SANITIZE need separate build folders")
  endif()
  list(APPEND SYS_COMMON_FLAGS -fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# The project's own libraries, one per source folder. A folder that has no
# sources yet defines no target; linking to it is then skipped.
set(SYS_OWN_LIBS gbktext rtl fs win xbase gui net zipfile xls chart richtext
    classlib common common_system common_widgets storeddocs controls taskmodel codeedit calc calcforms sheetmodel sheet units runtime exchange analysis
    totals totalsforms reports reportsforms datatools datatoolsforms import importforms dsnmodel dsnformula dsneditor dsnshell taskbuilder
    demotask)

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

# Precompiled headers are made once per kind of target and reused by every
# target of that kind (REUSE_FROM): parsing the Qt headers cost each Qt
# library half a minute. GCC takes a precompiled header only where the
# flags that shape code match (-fPIC, sanitizers, the macros the headers
# test), so each kind has its own maker, built with those flags.
set(SYS_STD_PCH <string> <string_view> <vector> <map> <memory> <functional> <algorithm>
    <optional> <cstdint>)
# The Qt part names the classes most windows use, not whole modules: every
# Qt object file loads the header, and the whole of Qt Widgets made it half
# again as large and slower to load than parsing what a file needs.
set(SYS_QT_PCH
    <QtCore/QString> <QtCore/QObject> <QtCore/QTimer> <QtCore/QPointer> <QtCore/QCoreApplication>
    <QtCore/QUrl> <QtCore/QEvent> <QtGui/QPainter> <QtGui/QKeyEvent> <QtGui/QMouseEvent>
    <QtGui/QImage> <QtGui/QFont> <QtGui/QAction> <QtWidgets/QApplication> <QtWidgets/QWidget>
    <QtWidgets/QDialog> <QtWidgets/QPushButton> <QtWidgets/QLineEdit> <QtWidgets/QLabel>
    <QtWidgets/QComboBox> <QtWidgets/QBoxLayout> <QtWidgets/QGridLayout> <QtWidgets/QFormLayout>
    <QtWidgets/QCheckBox> <QtWidgets/QRadioButton> <QtWidgets/QTreeWidget> <QtWidgets/QListWidget>
    <QtWidgets/QTableWidget> <QtWidgets/QMessageBox> <QtWidgets/QPlainTextEdit> <QtWidgets/QMenu>
    <QtWidgets/QToolButton> <QtWidgets/QStackedWidget> <QtWidgets/QHeaderView>
    <QtWidgets/QGroupBox> <QtWidgets/QSpinBox> <QtWidgets/QProgressBar> <QtWidgets/QFileDialog>
    <QtWidgets/QStyle> ${SYS_STD_PCH})

# sys_pch_maker(<name> HEADERS ... [LIBS ...] [OPTIONS ...])
function(sys_pch_maker name)
  cmake_parse_arguments(ARG "" "" "HEADERS;LIBS;OPTIONS" ${ARGN})
  set(source ${PROJECT_BINARY_DIR}/pch/${name}.cpp)
  file(CONFIGURE OUTPUT ${source} CONTENT "// Only makes the precompiled headers.\n")
  add_library(${name} STATIC ${source})
  target_compile_options(${name} PRIVATE ${SYS_COMMON_FLAGS} ${ARG_OPTIONS})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  target_precompile_headers(${name} PRIVATE ${ARG_HEADERS})
  set_target_properties(${name} PROPERTIES UNITY_BUILD OFF)
endfunction()

sys_pch_maker(sys_pch_std HEADERS ${SYS_STD_PCH})
sys_pch_maker(sys_pch_std_pic HEADERS ${SYS_STD_PCH} OPTIONS -fPIC)
sys_pch_maker(sys_pch_qt HEADERS ${SYS_QT_PCH} LIBS Qt6::Widgets Qt6::PrintSupport)

# Linking Qt, even through another library, compiles with -fPIC (Qt asks
# for it); the targets that do are remembered as they are made.
function(sys_links_qt out)
  get_property(pic GLOBAL PROPERTY SYS_PIC_TARGETS)
  set(result FALSE)
  foreach(lib IN LISTS ARGN)
    if(lib MATCHES "^Qt6::" OR lib IN_LIST pic)
      set(result TRUE)
    endif()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# sys_use_pch(<target> <kind> LIBS...): kind is "std" or "test"; the maker
# with -fPIC is taken where the links bring Qt.
function(sys_use_pch name kind)
  sys_links_qt(qt ${ARGN})
  if(qt)
    set_property(GLOBAL APPEND PROPERTY SYS_PIC_TARGETS ${name})
    target_precompile_headers(${name} REUSE_FROM sys_pch_${kind}_pic)
  else()
    target_precompile_headers(${name} REUSE_FROM sys_pch_${kind})
  endif()
endfunction()

# sys_library(<name> [QT | NO_WIDGETS] SOURCES ... [LIBS ...])
# One static library per source folder; QT links Qt Widgets and uses the
# precompiled Qt headers. NO_WIDGETS marks a model the windows stand on:
# the layering test fails when it includes or reaches Qt Widgets.
function(sys_library name)
  cmake_parse_arguments(ARG "QT;NO_WIDGETS" "" "SOURCES;LIBS" ${ARGN})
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
    target_precompile_headers(${name} REUSE_FROM sys_pch_qt)
    set_property(GLOBAL APPEND PROPERTY SYS_PIC_TARGETS ${name})
  else()
    sys_use_pch(${name} std ${ARG_LIBS})
  endif()
endfunction()

# sys_module(<name> SOURCES ... [LIBS ...])
# A Qt plugin loaded at run time from the programs' folder (QPluginLoader):
# what only one rarely used window needs, so that no program loads it at
# start. It links Qt only; what it gives passes through an interface
# declared by the library that loads it.
function(sys_module name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} MODULE ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${SYS_COMMON_FLAGS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  # The precompiled Qt headers it shares include Qt Print Support's.
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} Qt6::Widgets Qt6::PrintSupport)
  target_precompile_headers(${name} REUSE_FROM sys_pch_qt)
  set_target_properties(${name} PROPERTIES AUTOMOC ON PREFIX "" LIBRARY_OUTPUT_DIRECTORY
                                           ${PROJECT_BINARY_DIR}/bin)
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
    target_precompile_headers(${name} REUSE_FROM sys_pch_qt)
  else()
    sys_use_pch(${name} std ${ARG_LIBS})
  endif()
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
endfunction()
