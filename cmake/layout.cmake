# Lays out the program folder beside the executable. An existing settings.ini is never touched.
file(MAKE_DIRECTORY "${DEST}/sounds" "${DEST}/drivers")
file(COPY "${ASSETS}/quorvel.hlp" DESTINATION "${DEST}")
if(NOT EXISTS "${DEST}/settings.ini")
  # The default files are named in the folder as the running program sees it, with every link
  # resolved, so that it takes them for its own.
  file(REAL_PATH "${DEST}" folder)
  set(text "")
  foreach(i RANGE 0 6)
    math(EXPR n "${i} + 1")
    string(APPEND text "filepath${i}=${folder}/sounds/msg${n}.wav\r\n")
  endforeach()
  foreach(i RANGE 0 6)
    math(EXPR n "${i} + 1")
    string(APPEND text "btnText${i}=Msg ${n}\r\n")
  endforeach()
  string(APPEND text "PTTPort=None\r\nPTTDelay=100\r\n")
  file(WRITE "${DEST}/settings.ini" "${text}")
endif()
