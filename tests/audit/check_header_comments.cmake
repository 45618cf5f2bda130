# Audit of the public header, run by the test audit.header_comments as
#   cmake -DTORVEL_HEADER=<torvel.h> -DTORVEL_ENTRIES=<entries.def>
#         -DTORVEL_CORE_FUNCTIONS=<name,name,...> -P <this>
# and, with -DTORVEL_FIXTURE_DIR=<dir> added, by audit.header_comments.fixtures.
#
# The rule: torvel.h is the reference for every exported function, so it declares exactly the
# exported names (the core functions given and every entry point of entries.def), each once, and
# each declaration has a comment block of its own: a C comment that begins its line and ends on
# the line just above the declaration. A comment set off by a blank line, one that follows code on
# its line, a group comment over two declarations (the second has none), or a // line does not
# count.
#
# With TORVEL_FIXTURE_DIR the script checks itself instead: it writes copies of the header with one
# fault each into that directory, runs the audit on every copy and fails unless the audit refuses
# each, naming the function at fault, and passes the unchanged copy.

# The problems of one header, as a list of lines.
function(header_problems header entries coreFunctions outVar)
  file(STRINGS ${entries} entryLines REGEX "^TORVEL_ENTRY\\(")
  string(REPLACE "," ";" exported "${coreFunctions}")
  foreach(line IN LISTS entryLines)
    string(REGEX REPLACE "^TORVEL_ENTRY\\(([A-Za-z0-9_]+),.*" "\\1" name "${line}")
    list(APPEND exported ${name})
  endforeach()
  list(LENGTH exported exportedCount)
  if(exportedCount LESS 6)
    message(FATAL_ERROR "only ${exportedCount} exported names read: the audit is broken")
  endif()

  # The header as a stream of code and markers, with no character a CMake list would split on:
  # @1@ a comment that begins its line, @4@ any other comment, @2@ a preprocessor line, @3@ a
  # semicolon, @6@ a brace. Declarations are then the runs of code between markers that hold a
  # parenthesis and end in @3@.
  file(READ ${header} text)
  string(REPLACE ";" "@3@" text "\n${text}")
  string(REPLACE "[" "<" text "${text}")
  string(REPLACE "]" ">" text "${text}")
  set(comment "/[*]([^*]|[*]+[^*/])*[*]+/")
  string(REGEX REPLACE "\n[ \t]*${comment}" "\n@1@" text "${text}")
  string(REGEX REPLACE "${comment}" "@4@" text "${text}")
  string(REGEX REPLACE "//[^\n]*" "@4@" text "${text}")
  string(REGEX REPLACE "\n[ \t]*#[^\n]*" "\n@2@" text "${text}")
  string(REGEX REPLACE "[{}]" "@6@" text "${text}")

  string(REGEX MATCHALL "[A-Za-z_][^@]*\\([^@]*\\)[ \t\n]*@3@" declarations "${text}")
  set(declared)
  foreach(declaration IN LISTS declarations)
    string(REGEX MATCH "([A-Za-z_][A-Za-z0-9_]*)[ \t\n]*\\(" ignored "${declaration}")
    list(APPEND declared ${CMAKE_MATCH_1})
  endforeach()
  if(NOT declared)
    message(FATAL_ERROR "no declaration found in ${header}: the audit is broken")
  endif()

  set(problems)
  foreach(name IN LISTS declared)
    list(FIND exported ${name} at)
    if(at EQUAL -1)
      list(APPEND problems "${name} is declared but not exported (no entry, no core function)\n")
    endif()
    string(REGEX MATCH "@1@[ \t]*\n?[ \t]*[A-Za-z_][^@]*[^A-Za-z0-9_]${name}[ \t\n]*\\(" documented
                 "${text}")
    if(NOT documented)
      list(APPEND problems "${name} has no comment block of its own directly above it\n")
    endif()
  endforeach()
  foreach(name IN LISTS exported)
    set(count 0)
    foreach(other IN LISTS declared)
      if(other STREQUAL name)
        math(EXPR count "${count} + 1")
      endif()
    endforeach()
    if(NOT count EQUAL 1)
      list(APPEND problems "${name} is exported but declared ${count} times\n")
    endif()
  endforeach()
  set(${outVar} "${problems}" PARENT_SCOPE)
endfunction()

if(NOT DEFINED TORVEL_FIXTURE_DIR)
  header_problems(${TORVEL_HEADER} ${TORVEL_ENTRIES} "${TORVEL_CORE_FUNCTIONS}" problems)
  if(problems)
    message(FATAL_ERROR "${TORVEL_HEADER} fails the header audit:\n" ${problems})
  endif()
  message(STATUS "every exported function declared once in ${TORVEL_HEADER}, each with its "
                 "comment block")
  return()
endif()

# ---- The audit's own check -------------------------------------------------------------------

file(READ ${TORVEL_HEADER} header)
# Where the copies insert a declaration: before the closing of the extern "C" block.
set(closing "\n#ifdef __cplusplus\n}")
string(FIND "${header}" "${closing}" closingAt REVERSE)
# The start of the comment block above a declaration, and the declaration itself.
function(block_of declaration outStart outAt)
  string(FIND "${header}" "${declaration}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "no '${declaration}' in ${TORVEL_HEADER}: the fixtures need updating")
  endif()
  string(SUBSTRING "${header}" 0 ${at} head)
  string(FIND "${head}" "/*" start REVERSE)
  set(${outStart} ${start} PARENT_SCOPE)
  set(${outAt} ${at} PARENT_SCOPE)
endfunction()
function(splice start end insert outVar)
  string(SUBSTRING "${header}" 0 ${start} before)
  string(SUBSTRING "${header}" ${end} -1 after)
  set(${outVar} "${before}${insert}${after}" PARENT_SCOPE)
endfunction()

set(madeUp "StatusCode vyxsMadeUp_64f(double* pDst, int len);\n")
set(freeDeclaration "void vyxsFree(void* p);")
string(LENGTH "${freeDeclaration}" freeLength)
block_of("StatusCode vyxsSum_64f(" sumStart sumAt)
block_of("StatusCode vyxsMean_64f(" ignored meanAt)
block_of("${freeDeclaration}" ignored freeAt)
math(EXPR freeEnd "${freeAt} + ${freeLength}")
set(unchanged "${header}")
splice(${sumStart} ${sumAt} "" block_removed)
splice(${closingAt} ${closingAt} "\n${madeUp}" undocumented)
splice(${closingAt} ${closingAt} "\n/* Documented, but no library exports it. */\n${madeUp}"
       not_exported)
splice(${meanAt} ${meanAt} "\n" set_off_by_a_blank_line)
splice(${freeAt} ${freeEnd} "" declaration_missing)
splice(${sumStart} ${sumStart}
       "/* Again. */\nStatusCode vyxsMean_64f(const double* pSrc, int len, double* pMean);\n\n"
       declared_twice)

# Each copy, and the function the audit must name in refusing it ("" for the unchanged copy).
set(cases "unchanged=" "block_removed=vyxsSum_64f" "undocumented=vyxsMadeUp_64f"
          "not_exported=vyxsMadeUp_64f" "set_off_by_a_blank_line=vyxsMean_64f"
          "declaration_missing=vyxsFree" "declared_twice=vyxsMean_64f")
file(MAKE_DIRECTORY ${TORVEL_FIXTURE_DIR})
set(failures)
foreach(case IN LISTS cases)
  string(REGEX REPLACE "=.*" "" fixture "${case}")
  string(REGEX REPLACE ".*=" "" culprit "${case}")
  set(path ${TORVEL_FIXTURE_DIR}/${fixture}.h)
  file(WRITE ${path} "${${fixture}}")
  execute_process(COMMAND ${CMAKE_COMMAND} -DTORVEL_HEADER=${path}
                          -DTORVEL_ENTRIES=${TORVEL_ENTRIES}
                          -DTORVEL_CORE_FUNCTIONS=${TORVEL_CORE_FUNCTIONS}
                          -P ${CMAKE_CURRENT_LIST_FILE}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(culprit STREQUAL "")
    if(NOT rc EQUAL 0)
      list(APPEND failures "the unchanged header is refused:\n${err}\n")
    endif()
  elseif(rc EQUAL 0)
    list(APPEND failures "${fixture}: the audit passes a header it must refuse (${path})\n")
  elseif(NOT err MATCHES "${culprit}")
    list(APPEND failures "${fixture}: refused without naming ${culprit}:\n${err}\n")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "the header audit misjudges its fixtures:\n" ${failures})
endif()
list(LENGTH cases n)
math(EXPR n "${n} - 1")
message(STATUS "the header audit refuses each of ${n} faulty copies and passes the unchanged one")
