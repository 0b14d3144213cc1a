# qvn_version_note(target): gives the target an ELF note carrying its file
# version, which platform/win's version reader finds.
function(qvn_version_note target)
endfunction()
