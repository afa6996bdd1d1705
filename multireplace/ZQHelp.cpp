/*
 * Holds the help texts as string constants and hands one out as a QString for the page asked for.
 * ZQHelpText is the sole way in; the constants are private to this source. The texts describe
 * rules that the main window's handlers carry out, so a change to those handlers usually needs a
 * change here too. Line breaks are the explicit \n characters, while the breaks between the
 * literals leave no trace in the text, which is why a sentence running on to the next literal ends
 * in a blank.
 */
#include "multireplace/ZQHelp.h"

namespace {

// The four conditions for Start mirror TFormZQ::EnableStart, and Test setup reports on the same
// four. The paragraph on Reset mirrors ResetSession: the paths are read back from the two
// directory lists, and the comment indicators are left as they are. Stopping a run first is the
// work of ButtonPRCSResetClick; the menu items New, Close and Reset return at once while a run is
// on. Keep the wording in step when one of these methods changes.
const char* const kProcess =
    "PROCESS\n"
    "\n"
    "Start runs the replacement list over the source files. The Start button (and Process, Start) is "
    "enabled only when the set-up is complete:\n"
    "  - the Replacement List holds a line, or Hex dump binary files is checked;\n"
    "  - the Source Files list holds a file, or All sub-directories is checked;\n"
    "  - there is a Source Path;\n"
    "  - there is a Destination Path, or Same directory update is checked.\n"
    "Process, Test setup tells which of these is still missing.\n"
    "\n"
    "When you press Start, Travinex! checks that the source and destination paths differ (unless Same "
    "directory update is checked), that the replacement list has a line (unless Hex dump binary files is "
    "checked), and, for Same directory update over all sub-directories, that the File Mask holds a \"*\". "
    "Before a same directory update it asks you to confirm: back up your files first.\n"
    "\n"
    "During a run the button reads Cancel: press it to stop the run. The process page shows the file "
    "being processed with its size, the file count, the lines read, the changes made (\"Found\" in find "
    "only mode) and a progress bar for the file and one for the whole run. Unless a rule verifies (/V) or "
    "Verbose is checked, the window shrinks to a small bar that stays on top while it works and comes back "
    "afterwards.\n"
    "\n"
    "At the end the Process Viewer shows the results: the set-up used, then every file with each change "
    "or find by line and position, or \"[Nothing Replaced]\" / \"[Nothing Found]\". Double-click the "
    "Process Viewer or choose File, Save Stats to save it as a text file.\n"
    "\n"
    "Reset (the button, Process, Reset, File, New or File, Close) clears the set-up: the Source Files "
    "list, the Replacement List, the Process Viewer and every option check box. The Source and "
    "Destination Paths go back to the folders chosen on their pages; the comment indicators and the file "
    "masks keep their texts. Pressed during a run, Reset stops the run first.\n";

// The statement that All sub-directories takes files by mask belongs with EnableStart, where
// FSubDirs stands in for a filled Source Files list. The sample mask *.PAS;*.INC holds two masks,
// split at the semicolon.
const char* const kSourceFiles =
    "SOURCE FILES\n"
    "\n"
    "Select Source Path: choose a drive in the drive box and a folder in the folder list (double-click a "
    "folder to open it). The folder becomes the Source Path, shown on the right. Plain file names in the "
    "Source Files list are taken in this folder; with All sub-directories (Options page) a run takes every "
    "file under it that matches the File Mask.\n"
    "\n"
    "Select Source Files has three pages, chosen by the tabs below them:\n"
    "\n"
    "From File List: the files of the chosen folder that match the File Mask. Type your own masks, "
    "separated by \";\" (for example *.PAS;*.INC), and press Enter, or pick a filter in the box below the "
    "list. Select files (Ctrl or Shift for several) and press the Transfer button (the arrow), or drag them "
    "onto the Source Files list; a file already in the list is not added again. Double-clicking a file adds "
    "it at once.\n"
    "\n"
    "From Project File: pick a Delphi project file (*.DPR) and transfer it, drag it or double-click it: "
    "the units and forms that the project lists are added to the Source Files list as full paths.\n"
    "\n"
    "From ZQ File: pick a saved Travinex! set-up (*.ZQ) the same way: the source files it lists are added.\n"
    "\n"
    "Source Files: the files of the run, in run order. Select an entry and use the up and down arrows to "
    "move it, or the delete button to remove every selected entry.\n";

// Same directory update makes the destination optional, which EnableStart expresses by accepting
// an empty destination path when FSameDir is set. Changing that condition means changing the
// second paragraph here as well as the list in the process text.
const char* const kDestination =
    "DESTINATION PATH\n"
    "\n"
    "Choose the folder that receives the converted files with the drive box and the folder list: it is "
    "shown as the Destination Path. Each source file is written there under its own name; the source "
    "files themselves are not changed. Hex dumps (.HEX files) of binary files are written there too.\n"
    "\n"
    "The destination must differ from the Source Path. To update the source files in place instead, check "
    "Same directory update on the Options page: then no destination is needed, and each file is written "
    "to a temporary file beside it that takes its place when the file is done.\n"
    "\n"
    "Append Directory: to make a new folder under the chosen one, type its name (1 to 8 characters) and "
    "press Append. The folder is created and becomes the Destination Path. When it cannot be created (it "
    "exists already, or the name is not valid) nothing changes.\n";

// The indented samples are rules a user can type in as they stand. In the second one the old word
// is ":= FALSE" and the new word ":= NO", each with its inner blank, because ~~~ and not the blank
// separates them. The quotes around REM and // are escaped so that they reach the reader. The
// caption Verify all is the one ResetSession puts back on the button.
const char* const kReplacementList =
    "REPLACEMENT LIST\n"
    "\n"
    "One rule per line:  <old word>  <new word>  <options>\n"
    "Separate the words and options by blanks or tabs. To put blanks inside the old or new word, separate "
    "them by ||| or ~~~ instead; the blanks then belong to the words:\n"
    "    begin        BEGIN    /W /U\n"
    "    := FALSE~~~:= NO\n"
    "A line with an old word alone deletes that word, asking before each change.\n"
    "\n"
    "Options (upper or lower case):\n"
    "  /U    ignore case when searching\n"
    "  /W    whole words only\n"
    "  /T    trim white space: runs of blanks and tabs inside the words and the line count as one "
    "blank, and a changed line keeps them as one blank\n"
    "  /D    delete the old word\n"
    "  /V    verify: ask before each change (Yes, No, All, Ignore, Cancel)\n"
    "  /DFM  search Delphi form files (.DFM) too\n"
    "  /DFMX search Delphi form files only\n"
    "  /RL:N:L  replace lines: where the old word is found, the lines of this list that begin with the "
    "label //:L: are written. N = 1 (or /RL:L) replaces the found line, N = 2 or more also replaces the "
    "lines after it, 0 writes them after the found line, -0 before it, and -N before it dropping the N "
    "lines after it.\n"
    "\n"
    "Lines that begin with \"REM \" or \"//\" are comments, and blank lines are passed over. Rules apply "
    "in list order, each to every line of every file.\n"
    "\n"
    "Clear empties the list. Verify all adds /V to every rule line; Verify none takes it away again.\n"
    "Predefined appends a ready-made list to the end of this one: upper case, lower case or word caps for "
    "the reserved words of Pascal, PowerBuilder or SQL, and Delphi to InfoPower, which converts Delphi "
    "database components and units to those of InfoPower.\n";

// Several sentences here restate handlers of the main window. CheckBoxOPTSubDirsClick enforces
// that sub-directories need Same directory update, CheckBoxOPTExCommentsClick refuses the comment
// option without an indicator, and ComboBoxOPTInTextCmntsChange checks that option while the
// end-of-line box does not. In the sample Pascal:{ };(* *) the name is Pascal, followed by two
// pairs, { } and (* *).
const char* const kOptions =
    "OPTIONS\n"
    "\n"
    "Find only: search and report every find by file, line and position; no destination file is written.\n"
    "Verbose: show every line in the Process Viewer while it is processed; the window keeps its size.\n"
    "no Results output: keep no results list (faster). In find only mode the results are kept anyway.\n"
    "Same directory update: rewrite the source files in place; no Destination Path is needed.\n"
    "  All sub-directories: with Same directory update only, take every file under the Source Path, in all "
    "its sub-folders, that matches the File Mask of the Source Files page, instead of the Source Files "
    "list.\n"
    "Hex dump binary files: write a hex dump (.HEX) of every binary source file and of every form file; "
    "without it binary files are skipped.\n"
    "\n"
    "Exclude all replacement within comments: leave the text inside comments alone. It can only be "
    "checked while a comment indicator is set below, and choosing an in-text indicator checks it.\n"
    "In Text Comment Indicators: a name, \":\" and pairs of left and right indicators separated by a blank, "
    "the pairs separated by \";\", for example Pascal:{ };(* *)\n"
    "To End of Line Comment Indicators: a name, \":\" and indicators separated by \";\", for example "
    "Delphi v2.0://\n"
    "Pick one of the presets or type your own.\n";

}  // namespace

// The switch has no default, so a compiler can warn when a new page lacks a text. fromLatin1 makes
// one character of each byte, so the constants must stay within Latin-1: an accented letter saved
// as two UTF-8 bytes would show as two characters.
QString ZQHelpText(ZQHelpPage page) {
    switch (page) {
    case ZQHelpPage::Process: return QString::fromLatin1(kProcess);
    case ZQHelpPage::SourceFiles: return QString::fromLatin1(kSourceFiles);
    case ZQHelpPage::Destination: return QString::fromLatin1(kDestination);
    case ZQHelpPage::ReplacementList: return QString::fromLatin1(kReplacementList);
    case ZQHelpPage::Options: return QString::fromLatin1(kOptions);
    }
    // Reached just for a value outside the enumeration, which gets a null string.
    return {};
}
