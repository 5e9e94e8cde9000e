// libxlsxwriter as the workbook writer calls it: loaded with dlopen when
// the first workbook is written, never at start, so that starting a
// program does not map libxlsxwriter and the archive and cryptography
// libraries under it. Calls go through the table XlsxWriter() answers,
// one entry per function used, under its own name
// (XlsxWriter().workbook_new_opt(path, &options)).
#pragma once

#include <xlsxwriter.h>

#include <string>

namespace xls {

// The single list of the functions used. It is expanded twice: in TXlsxWriter it declares a
// pointer for each name, and in FillXlsxWriter it looks each name up in the loaded library. A name
// therefore has to be spelled just as xlsxwriter.h declares it and the library exports it. Adding
// a function takes one more line here and nothing in the other two places. Since the lookup needs
// every name to succeed, one that the installed library lacks makes the whole table unavailable,
// not just the calls that use it.
#define XLS_XLSXWRITER_FUNCTIONS(X)                                                                \
  X(workbook_new_opt)                                                                              \
  X(workbook_add_worksheet)                                                                        \
  X(workbook_add_format)                                                                           \
  X(workbook_add_chart)                                                                            \
  X(workbook_close)                                                                                \
  X(lxw_workbook_free)                                                                             \
  X(lxw_strdup)                                                                                    \
  X(lxw_strerror)                                                                                  \
  X(lxw_rowcol_to_range_abs)                                                                       \
  X(worksheet_write_string)                                                                        \
  X(worksheet_write_number)                                                                        \
  X(worksheet_write_blank)                                                                         \
  X(worksheet_merge_range)                                                                         \
  X(worksheet_set_row)                                                                             \
  X(worksheet_set_column_opt)                                                                      \
  X(worksheet_insert_chart_opt)                                                                    \
  X(format_set_font_name)                                                                          \
  X(format_set_font_size)                                                                          \
  X(format_set_font_color)                                                                         \
  X(format_set_bold)                                                                               \
  X(format_set_italic)                                                                             \
  X(format_set_underline)                                                                          \
  X(format_set_font_strikeout)                                                                     \
  X(format_set_num_format)                                                                         \
  X(format_set_align)                                                                              \
  X(format_set_text_wrap)                                                                          \
  X(format_set_shrink)                                                                             \
  X(format_set_rotation)                                                                           \
  X(format_set_pattern)                                                                            \
  X(format_set_bg_color)                                                                           \
  X(format_set_left)                                                                               \
  X(format_set_top)                                                                                \
  X(format_set_right)                                                                              \
  X(format_set_bottom)                                                                             \
  X(format_set_left_color)                                                                         \
  X(format_set_top_color)                                                                          \
  X(format_set_right_color)                                                                        \
  X(format_set_bottom_color)                                                                       \
  X(format_set_diag_type)                                                                          \
  X(format_set_diag_border)                                                                        \
  X(format_set_diag_color)                                                                         \
  X(chart_add_series)                                                                              \
  X(chart_series_set_name)                                                                         \
  X(chart_series_set_labels)                                                                       \
  X(chart_series_set_labels_custom)                                                                \
  X(chart_series_set_points)                                                                       \
  X(chart_title_set_name)                                                                          \
  X(chart_legend_set_position)

// Plain pointers, null until FillXlsxWriter has set them, so a table made by hand cannot be
// called; take the one XlsxWriter() answers. The member names equal the C function names, which
// lets a call read like a direct one. A function that is not in the list has no member, so using
// it fails when compiling and not when running.
struct TXlsxWriter {
// For workbook_close this gives "decltype(&::workbook_close) workbook_close = nullptr;". The "::"
// makes the type come from the library's function and not from the member of the same name.
// decltype does not evaluate its operand, so the program needs no link-time reference to the
// library. The types are fixed by the header when compiling while the addresses come from the file
// loaded at run time, so the two have to agree on the signatures.
#define XLS_XLSXWRITER_ENTRY(name) decltype(&::name) name = nullptr;
  // No separators are needed between the expanded names, because the entry macro ends in its own
  // semicolon. The macro is undefined right after, as it serves this struct alone.
  XLS_XLSXWRITER_FUNCTIONS(XLS_XLSXWRITER_ENTRY)
#undef XLS_XLSXWRITER_ENTRY
};

// The library the programs load: the system's libxlsxwriter.
inline constexpr const char *XlsxWriterLibraryFile = "libxlsxwriter.so.4";

// The loaded library. Loaded once per file; when it is missing or lacks a
// function, throws rtl::Exception saying so in Chinese (again on each
// call, without trying again).
const TXlsxWriter &XlsxWriter();

// The file XlsxWriter() loads from now on; XlsxWriterLibraryFile unless
// changed.
void UseXlsxWriterLibrary(const std::string &file);

} // namespace xls
