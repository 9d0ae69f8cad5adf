# Settings of the build that the code reads from a generated header.

# The 16 bytes of the key that deciphers the game's archive, as 32 hexadecimal digits,
# first byte first. Change it for a game of your own (and pack with the same key).
set(ARCHIVE_KEY "7f3a9c41d2e85b06a1c4f09e36d27b58" CACHE STRING "Archive key: 32 hexadecimal digits")
# The address that the fatal-error message asks users to send the error log to.
set(SUPPORT_ADDRESS "support@example.com" CACHE STRING "Support address shown with fatal errors")

if(NOT ARCHIVE_KEY MATCHES "^[0-9a-fA-F]+$")
  message(FATAL_ERROR "ARCHIVE_KEY must be 32 hexadecimal digits")
endif()
string(LENGTH "${ARCHIVE_KEY}" key_length)
if(NOT key_length EQUAL 32)
  message(FATAL_ERROR "ARCHIVE_KEY must be 32 hexadecimal digits, not ${key_length}")
endif()
foreach(word RANGE 3)
  math(EXPR first "${word} * 8")
  string(SUBSTRING "${ARCHIVE_KEY}" ${first} 8 digits)
  set(ARCHIVE_KEY_WORD${word} "0x${digits}u")
endforeach()
string(REPLACE "\\" "\\\\" SUPPORT_ADDRESS_C "${SUPPORT_ADDRESS}")
string(REPLACE "\"" "\\\"" SUPPORT_ADDRESS_C "${SUPPORT_ADDRESS_C}")

configure_file(${CMAKE_SOURCE_DIR}/cmake/BuildSettings.h.in ${CMAKE_BINARY_DIR}/generated/BuildSettings.h @ONLY)
add_library(build_settings INTERFACE)
target_include_directories(build_settings INTERFACE ${CMAKE_BINARY_DIR}/generated)
