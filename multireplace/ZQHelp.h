#pragma once
// The fixed texts of the five help pages after the About page.
#include <QString>

enum class ZQHelpPage { Process, SourceFiles, Destination, ReplacementList, Options };

QString ZQHelpText(ZQHelpPage page);
