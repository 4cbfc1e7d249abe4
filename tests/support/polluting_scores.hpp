#pragma once
// Scores that change what LilyPond or its Ghostscript leaves behind for whatever runs after them in the same
// process: LilyPond's Scheme and options, fonts, paper sizes, the process's umask, Ghostscript's global
// memory and devices, PostScript that prints without a newline, reads standard input or closes its output, a
// process left running. The batch engraver and the service must engrave an ordinary score after any of them
// as bare LilyPond engraves it alone.

#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

struct polluting_score {
    std::string name;
    std::string lines;  ///< top-level LilyPond text, valid in a score file of the library's as in any other
};

/// A font file that fontconfig does not know of, which a score can add for itself.
inline const char* unknown_font_file = "/usr/share/matplotlib/mpl-data/fonts/ttf/cmr10.ttf";
inline const char* unknown_font_family = "cmr10";

/// A word that a process left running by a polluting score prints a moment after the score has ended.
inline const char* intruder_word = "INTRUDER-AFTER-ITS-SCORE";

inline std::vector<polluting_score> polluting_scores() {
    std::vector<polluting_score> scores{
        {"Ghostscript's global memory",
         "\\markup \\postscript #\"currentglobal true setglobal globaldict /glyphshow { pop } put "
         "setglobal\""},
        {"Ghostscript's device template",
         "\\markup \\postscript #\"mark /Margins [3600 3600] (pdfwrite) finddevice putdeviceprops pop\""},
        {"PostScript output without a final newline", "\\markup \\postscript #\"(no newline) print flush\""},
        {"PostScript reading standard input",
         "\\markup \\postscript #\"(%stdin) (r) file 100 string readstring pop pop\""},
        {"PostScript closing its output", "\\markup \\postscript #\"(%stdout) (w) file closefile\""},
        {"paper sizes",
         "#(set! paper-alist (cons* '(\"a4\" . (cons (* 100 mm) (* 100 mm))) "
         "'(\"letter\" . (cons (* 100 mm) (* 100 mm))) paper-alist))"},
        {"the umask", "#(umask #o077)"},
        {"LilyPond's options", "#(ly:set-option 'midi-extension \"mid\")"},
        {"a procedure of LilyPond's module",
         "#(module-define! (resolve-module '(lily)) 'print-book-with-defaults (lambda (book) #f))"},
        {"a process left running",
         std::string("#(system \"(sleep 0.2; echo ") + intruder_word + " >&2) &\")"},
    };
    if (std::filesystem::exists(unknown_font_file))
        scores.push_back({"a font", std::string("#(ly:font-config-add-font \"") + unknown_font_file + "\")"});
    return scores;
}

}  // namespace testing_support
