# The resource module and its embedding into programs.
#
# resources/ builds the module (target zoetra_resmodule, file
# ZOETRA_RESOURCE_MODULE): the sample animation, the icon, menu, accelerator
# table and About dialog, bound in the 16-bit executable layout.
#
# zoetra_embed_resources(<target>)
#   After <target> is linked, puts the module into it as the ELF section
#   ".zoetra.res" (not loaded into memory, read-only). The target is linked,
#   and so embedded, again whenever the module changes. May be called before
#   or after resources/ is processed.

set(ZOETRA_RESOURCE_MODULE ${CMAKE_BINARY_DIR}/resources/zoetra.res)

find_program(ZOETRA_OBJCOPY NAMES objcopy)
if(NOT ZOETRA_OBJCOPY)
  set(ZOETRA_OBJCOPY ${CMAKE_OBJCOPY})
endif()
if(NOT ZOETRA_OBJCOPY)
  message(FATAL_ERROR "objcopy is needed to embed the resources (Debian package binutils)")
endif()

function(zoetra_embed_resources target)
  add_dependencies(${target} zoetra_resmodule)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${ZOETRA_RESOURCE_MODULE})
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${ZOETRA_OBJCOPY}
            --add-section .zoetra.res=${ZOETRA_RESOURCE_MODULE}
            --set-section-flags .zoetra.res=noload,readonly
            $<TARGET_FILE:${target}>
    COMMENT "Embedding the resources into ${target}"
    VERBATIM)
endfunction()
