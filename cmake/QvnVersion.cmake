# qvn_version_note(target): gives the target an ELF note carrying its file
# version, which platform/win's version reader finds: section
# ".note.qvn.version", one note named "QVN" of type 1 whose descriptor is the
# file version text.
function(qvn_version_note target)
  set(version "${PROJECT_VERSION}.0")
  set(source "${CMAKE_BINARY_DIR}/version-notes/${target}.c")
  # The section is kept ("R") even when unused sections are dropped.
  file(CONFIGURE OUTPUT "${source}" CONTENT
"/* Generated: the file version note of @target@. */
__asm__(\".pushsection .note.qvn.version,\\\"aR\\\",@note\\n\"
        \".balign 4\\n\"
        \".long 4\\n\"
        \".long 2f - 1f\\n\"
        \".long 1\\n\"
        \".asciz \\\"QVN\\\"\\n\"
        \"1: .asciz \\\"@version@\\\"\\n\"
        \"2: .balign 4\\n\"
        \".popsection\\n\");
" @ONLY)
  target_sources(${target} PRIVATE "${source}")
endfunction()
