# cmake --install BUILD --prefix P:
#   P/bin                      molveran, pzmake, molveran-fontset, molveran-view,
#                              molveran-tex
#   P/libexec/molveran         molveran-fontcheck (run by molveran-view)
#   P/share/molveran           make_fontset.sh (run by molveran-fontset); the
#                              glyph font set goes to P/share/molveran/fonts;
#                              latexmkrc (latexmk -pdfdvi through molveran-tex)
#   P/share/man/man1           the man pages of the commands in P/bin
#   P/share/texmf              the TeX files in a TDS tree
include(GNUInstallDirs)
set(MOLVERAN_TEXMF ${CMAKE_INSTALL_DATADIR}/texmf)

install(TARGETS molveran RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET pzmake)
  install(TARGETS pzmake RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
install(PROGRAMS tools/molveran-fontset.sh DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME molveran-fontset)
install(PROGRAMS tex/molveran-view.sh DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME molveran-view)
install(PROGRAMS tools/molveran-tex.sh DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME molveran-tex)
install(TARGETS molveran-fontcheck RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/molveran)
install(FILES tex/latexmkrc DESTINATION ${CMAKE_INSTALL_DATADIR}/molveran)
install(PROGRAMS tools/make_fontset.sh tex/utf8-to-gb.sh tex/make_tfm.sh
        DESTINATION ${CMAKE_INSTALL_DATADIR}/molveran)
install(FILES man/molveran.1 man/pzmake.1 man/molveran-fontset.1 man/molveran-view.1 man/molveran-tex.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

install(FILES tex/molveran.tex ${MOLVERAN_TEX_TABLE} DESTINATION ${MOLVERAN_TEXMF}/tex/plain/molveran)
install(FILES tex/molveran.sty DESTINATION ${MOLVERAN_TEXMF}/tex/latex/molveran)
file(GLOB MOLVERAN_TFMS ${CMAKE_CURRENT_SOURCE_DIR}/tex/*.tfm)
install(FILES ${MOLVERAN_TFMS} DESTINATION ${MOLVERAN_TEXMF}/fonts/tfm/molveran)
