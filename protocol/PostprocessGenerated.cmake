# Copies the generated files from STAGE_DIR to OUT_DIR with two changes to the headers:
# - every enumeration gets int32_t as its fixed underlying type, so a value received outside
#   the listed ones (which must be kept and passed on unchanged) is a valid value of the type;
# - each header is wrapped so that macros from X11 (Success) and glibc (major, minor) defined
#   before it cannot rewrite the enumerator Success or the JobVersion members major and minor;
#   the macros are restored at the end of the header.
set(guarded Success major minor)
set(prologue "")
set(epilogue "")
foreach(m ${guarded})
  string(APPEND prologue "#pragma push_macro(\"${m}\")\n#undef ${m}\n")
  string(PREPEND epilogue "#pragma pop_macro(\"${m}\")\n")
endforeach()

file(GLOB files "${STAGE_DIR}/*.h" "${STAGE_DIR}/*.cpp")
foreach(f ${files})
  get_filename_component(name "${f}" NAME)
  file(READ "${f}" text)
  if(name MATCHES "\\.h$")
    string(REGEX REPLACE "\nenum ([A-Za-z0-9_]+) {" "\nenum \\1 : int32_t {" text "${text}")
    set(text "${prologue}${text}${epilogue}")
  endif()
  file(WRITE "${OUT_DIR}/${name}.tmp" "${text}")
  execute_process(COMMAND "${CMAKE_COMMAND}" -E copy_if_different
                  "${OUT_DIR}/${name}.tmp" "${OUT_DIR}/${name}")
  file(REMOVE "${OUT_DIR}/${name}.tmp")
endforeach()
