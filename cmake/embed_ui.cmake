# Writes a GResource description of every file of the built page and
# compiles it to C. Run at build time, so new hashed file names are picked up.
if(NOT EXISTS "${UI_DIST}/index.html")
  message(FATAL_ERROR "The page is not built: run 'npm run build' in ui/ (scripts/build.sh does)")
endif()
file(GLOB_RECURSE files RELATIVE "${UI_DIST}" "${UI_DIST}/*")
list(SORT files)
set(xml "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gresources>\n  <gresource prefix=\"/com/quorvane/app\">\n")
string(APPEND xml "    <file alias=\"icon.png\">${ICON}</file>\n")
foreach(f IN LISTS files)
  string(APPEND xml "    <file alias=\"ui/${f}\">${UI_DIST}/${f}</file>\n")
endforeach()
string(APPEND xml "  </gresource>\n</gresources>\n")
file(WRITE "${OUT_DIR}/ui.gresource.xml" "${xml}")
execute_process(
  COMMAND "${COMPILER}" --generate-source --target=${OUT_DIR}/ui_resources.c ${OUT_DIR}/ui.gresource.xml
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "glib-compile-resources failed")
endif()
