# The module's list of filters (filters/CMakeLists.txt), from which three headers are
# generated into ${PRISMEND_GENERATED_DIR}:
#   resources/resource_ids.h        IDS_<FOLDER>_<KEY> for every string, numbered from 103 in
#                                   the list's order, the keys of each row in their order;
#   filters/module_filters.h        the filters' headers and their classes as one type list;
#   filters/module_filter_rows.h    class, folder and the display name in each language of the
#                                   string table, plain C++ that every test host compiles.

set(PRISMEND_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
set(PRISMEND_FIRST_STRING_ID 103)
# The languages of the string table, in the order of a row's names.
set(PRISMEND_STRING_LANGUAGES GERMAN ENGLISH FRENCH JAPANESE RUSSIAN)
set(PRISMEND_STRING_LANGUAGE_CODES de en fr ja ru)

# prismend_filter(FOLDER CLASS HEADER KEY...): one row; the first key is the filter's name.
function(prismend_filter folder class header)
  list(JOIN ARGN " " keys)
  set_property(GLOBAL APPEND PROPERTY PRISMEND_FILTERS "${folder}|${class}|${header}|${keys}")
endfunction()

# The display names of IDS_<FOLDER>_NAME in the string table, one per language.
function(prismend_filter_display_names strings_rc folder out)
  file(STRINGS ${strings_rc} lines ENCODING UTF-8)
  string(TOUPPER ${folder} upper)
  set(language "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^[ \t]*LANGUAGE[ \t]+LANG_([A-Z]+)")
      set(language ${CMAKE_MATCH_1})
    elseif(line MATCHES "^[ \t]*IDS_${upper}_NAME[ \t]*,[ \t]*\"(.*)\"[ \t]*$")
      set(name_${language} "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  set(names "")
  foreach(language IN LISTS PRISMEND_STRING_LANGUAGES)
    if(NOT DEFINED name_${language})
      message(FATAL_ERROR "${strings_rc}: no IDS_${upper}_NAME in LANG_${language}")
    endif()
    string(APPEND names "u\"${name_${language}}\", ")
  endforeach()
  string(REGEX REPLACE ", $" "" names "${names}")
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

function(prismend_write_filter_list strings_rc)
  set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${strings_rc})
  get_property(filters GLOBAL PROPERTY PRISMEND_FILTERS)
  set(ids "")
  set(includes "")
  set(classes "")
  set(rows "")
  set(id ${PRISMEND_FIRST_STRING_ID})
  foreach(filter IN LISTS filters)
    string(REPLACE "|" ";" fields "${filter}")
    list(POP_FRONT fields folder class header)
    string(REPLACE " " ";" keys "${fields}")
    string(TOUPPER ${folder} upper)
    foreach(key IN LISTS keys)
      string(APPEND ids "#define IDS_${upper}_${key} ${id}\n")
      math(EXPR id "${id} + 1")
    endforeach()
    string(APPEND includes "#include \"filters/${folder}/${header}\"\n")
    list(APPEND classes ${class})
    prismend_filter_display_names(${strings_rc} ${folder} names)
    string(APPEND rows "    {\"${class}\", \"${folder}\", {${names}}},\n")
  endforeach()
  list(LENGTH filters count)
  list(JOIN classes ", " class_list)
  set(codes "")
  foreach(code IN LISTS PRISMEND_STRING_LANGUAGE_CODES)
    string(APPEND codes "\"${code}\", ")
  endforeach()
  string(REGEX REPLACE ", $" "" codes "${codes}")
  set(banner "// Generated from the list of filters in filters/CMakeLists.txt; do not edit.\n#pragma once\n")

  file(CONFIGURE OUTPUT ${PRISMEND_GENERATED_DIR}/resources/resource_ids.h
       CONTENT "${banner}\n${ids}" @ONLY)
  file(CONFIGURE OUTPUT ${PRISMEND_GENERATED_DIR}/filters/module_filters.h CONTENT
"${banner}
${includes}
template <class... Filters>
struct FilterList {};

// The module's filters in the list's order.
using ModuleFilters = FilterList<${class_list}>;
" @ONLY)
  file(CONFIGURE OUTPUT ${PRISMEND_GENERATED_DIR}/filters/module_filter_rows.h CONTENT
"${banner}
namespace module_filters {

inline constexpr int languageCount = 5;
inline constexpr const char* languages[languageCount] = {${codes}};

struct Row {
    const char* className; // also the identifier by which hosts may name the filter
    const char* folder;
    const char16_t* names[languageCount]; // the display name in each of the languages
};

inline constexpr int count = ${count};
inline constexpr Row rows[count] = {
${rows}};

} // namespace module_filters
" @ONLY)
endfunction()
