// The installer's texts and names are in the ANSI code page of Windows
// (Windows-1252 for the languages this tool is made for); the tool's own world
// is UTF-8. These convert between the two, refusing what does not fit.
#pragma once

#include <string>

// False when a character has no place in Windows-1252 or the bytes are no
// UTF-8.
bool to_ansi(const std::string& utf8, std::string& ansi);
// False for the five byte values that Windows-1252 leaves undefined.
bool from_ansi(const std::string& ansi, std::string& utf8);

// The UTF-8 bytes of one code point (below 0x110000).
void append_utf8(std::string& out, unsigned long code);

// A UTF-8 text as the robot's script spells what it starts through the wide
// call: ASCII as it is, every other character as \uXXXX (a UTF-16 unit, two
// beyond the basic plane), so that a name beyond Windows-1252 reaches Windows
// whole. False for bytes that are no UTF-8.
bool to_robot_wide(const std::string& utf8, std::string& escaped);

// Why to_ansi refuses a text, with the line and column (counted in
// characters, from 1) of the first fault: bytes that are not UTF-8 (a file
// saved in Latin-1, say), or a character that Windows-1252 lacks, named by
// its code point. Each place names the text it counts in ("line 2 of
// licence.txt, column 5"; "column 3 of the name" for a text of one line),
// since the message that carries it often begins with a line of another
// file, the manifest's. Empty when to_ansi would accept it.
std::string ansi_problem(const std::string& utf8, const std::string& text = "the text");

// An archive's text as a terminal may be given it: in UTF-8, with each
// control character (below 0x20, and 0x7F) and each byte that the code page
// leaves undefined written \xNN, so that a hostile installer cannot move the
// cursor, retitle the window or clear the screen through `sea`'s output. CR,
// LF and TAB stay as they are in a multi-line text.
std::string shown_text(const std::string& ansi, bool multiline = false);
// The same for a text of the tool's own world (a message, a name on the
// host, a certificate's subject) that may carry such bytes: UTF-8
// characters stay; control characters, bytes that are no UTF-8, C1 controls
// (written \u0080 to \u009F) and the invisible format characters that
// reorder or hide text (the bidirectional controls U+061C, U+200E, U+200F,
// U+202A to U+202E and U+2066 to U+2069, the zero-width U+200B to U+200D,
// U+2060 and U+FEFF, and their kin, written \uNNNN) are escaped.
std::string shown_utf8(const std::string& utf8, bool multiline = false);
