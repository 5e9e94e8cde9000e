// GMime as the mail transports call it: loaded with dlopen when the first
// message is built or read, never at start, so that starting the program
// does not map GMime and the GObject, GIO and GPGME libraries under it.
// Calls go through the table Mime() answers, one entry per function used,
// under its own name (Mime().g_mime_message_new(TRUE)). GLib itself is
// linked: Qt loads it at start anyway. GMime's type macros (GMIME_PART,
// GMIME_IS_PART, ...) call into the library; use MimeCast and MimeIs.
#pragma once

// GLib names a field "signals", which Qt's keyword macro would rewrite.
#pragma push_macro("signals")
#undef signals
#include <gmime/gmime.h>
#pragma pop_macro("signals")

#include <string>

namespace net {

#define NET_MIME_FUNCTIONS(X)                                                                      \
  X(g_mime_init)                                                                                   \
  X(g_object_unref)                                                                                \
  X(g_type_check_instance_is_a)                                                                    \
  X(g_mime_part_get_type)                                                                          \
  X(g_mime_multipart_get_type)                                                                     \
  X(internet_address_mailbox_get_type)                                                             \
  X(g_mime_message_new)                                                                            \
  X(g_mime_message_add_mailbox)                                                                    \
  X(g_mime_message_set_date)                                                                       \
  X(g_mime_message_set_mime_part)                                                                  \
  X(g_mime_message_get_from)                                                                       \
  X(g_mime_message_get_subject)                                                                    \
  X(g_mime_message_get_mime_part)                                                                  \
  X(g_mime_object_get_header_list)                                                                 \
  X(g_mime_object_get_header)                                                                      \
  X(g_mime_object_set_content_type_parameter)                                                      \
  X(g_mime_object_get_content_type_parameter)                                                      \
  X(g_mime_object_get_content_type)                                                                \
  X(g_mime_object_to_string)                                                                       \
  X(g_mime_header_list_set)                                                                        \
  X(g_mime_header_list_get_header)                                                                 \
  X(g_mime_header_set_raw_value)                                                                   \
  X(g_mime_multipart_new_with_subtype)                                                             \
  X(g_mime_multipart_add)                                                                          \
  X(g_mime_multipart_foreach)                                                                      \
  X(g_mime_part_new_with_type)                                                                     \
  X(g_mime_part_set_content)                                                                       \
  X(g_mime_part_get_content)                                                                       \
  X(g_mime_part_set_content_encoding)                                                              \
  X(g_mime_part_set_filename)                                                                      \
  X(g_mime_part_get_filename)                                                                      \
  X(g_mime_part_is_attachment)                                                                     \
  X(g_mime_content_type_is_type)                                                                   \
  X(g_mime_format_options_clone)                                                                   \
  X(g_mime_format_options_set_newline_format)                                                      \
  X(g_mime_format_options_free)                                                                    \
  X(g_mime_stream_mem_new)                                                                         \
  X(g_mime_stream_mem_new_with_buffer)                                                             \
  X(g_mime_stream_mem_get_byte_array)                                                              \
  X(g_mime_data_wrapper_new_with_stream)                                                           \
  X(g_mime_data_wrapper_write_to_stream)                                                           \
  X(g_mime_parser_new_with_stream)                                                                 \
  X(g_mime_parser_construct_message)                                                               \
  X(g_mime_utils_header_decode_date)                                                               \
  X(internet_address_list_length)                                                                  \
  X(internet_address_list_get_address)                                                             \
  X(internet_address_mailbox_get_addr)

struct TMime {
#define NET_MIME_ENTRY(name) decltype(&::name) name = nullptr;
  NET_MIME_FUNCTIONS(NET_MIME_ENTRY)
#undef NET_MIME_ENTRY
};

// The library the program loads: the system's GMime 3.
inline constexpr const char *MimeLibraryFile = "libgmime-3.0.so.0";

// The loaded library, g_mime_init done. Loaded once per file; when it is
// missing or lacks a function, throws rtl::Exception saying so in Chinese
// (again on each call, without trying again).
const TMime &Mime();

// The file Mime() loads from now on; MimeLibraryFile unless changed.
void UseMimeLibrary(const std::string &file);

// An object of GMime seen as its parent type (what GMIME_OBJECT and the
// like do once checked): GObject's types begin with their parent.
template <typename To, typename From> To *MimeCast(From *object) {
  return reinterpret_cast<To *>(object);
}

// Whether the object is of the type `getType` answers (GMIME_IS_PART and
// the like): Mime().g_mime_part_get_type for a part.
inline bool MimeIs(const void *object, GType (*getType)()) {
  return object && Mime().g_type_check_instance_is_a(
                       static_cast<GTypeInstance *>(const_cast<void *>(object)), getType());
}

} // namespace net
