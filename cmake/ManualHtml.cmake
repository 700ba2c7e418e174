# Writes the manual page as HTML for the Windows zip:
#   cmake -DMANDOC=<mandoc> -DPAGE=<page.1> -DOUTPUT=<page.html> -P ManualHtml.cmake
# The page's examples are POSIX shell; a Windows reader runs them in Command Prompt. So the
# page is first rewritten as a Windows reader's: each "$ echo X | stephensen" becomes
# "C:\> echo X | stephensen", and a line followed by comments `.\" Windows: A` (and
# `.\" Windows+: B`, a line more) becomes A (and B). Then two things in mandoc's HTML would
# not hold for a Windows reader. mandoc 1.14 ends each line of an example block with <br/>
# inside <pre>, where the line end already breaks the line, so a browser shows every example
# double-spaced: those <br/> go. And the examples show what glibc writes for the x87's
# default NaN, -nan, where the Windows program writes nan.
cmake_minimum_required(VERSION 3.25)

file(READ ${PAGE} page)
string(REGEX REPLACE "\n\\$ echo ([^\n]*) \\| stephensen\n" "\nC:\\\\e> echo \\1 | stephensen\n"
  page "${page}")
string(REGEX REPLACE "\n[^\n]*\n\\.\\\\\" Windows: ([^\n]*)" "\n\\1" page "${page}")
string(REPLACE "\n.\\\" Windows+: " "\n" page "${page}")
set(windows_page ${OUTPUT}.1)
file(WRITE ${windows_page} "${page}")

execute_process(COMMAND ${MANDOC} -T html ${windows_page} OUTPUT_VARIABLE html
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "mandoc -T html ${PAGE} (as a Windows reader's) failed")
endif()
file(REMOVE ${windows_page})

set(done "")
while(TRUE)
  string(FIND "${html}" "<pre>" start)
  if(start EQUAL -1)
    break()
  endif()
  string(FIND "${html}" "</pre>" end)
  math(EXPR length "${end} + 6 - ${start}")  # the block with its </pre>
  string(SUBSTRING "${html}" 0 ${start} before)
  string(SUBSTRING "${html}" ${start} ${length} block)
  math(EXPR end "${end} + 6")
  string(SUBSTRING "${html}" ${end} -1 html)
  string(REPLACE "\n<br/>\n" "\n" block "${block}")
  string(REPLACE "-nan" "nan" block "${block}")
  string(APPEND done "${before}${block}")
endwhile()
file(WRITE ${OUTPUT} "${done}${html}")
