#pragma once

#include <QImage>
#include <QString>

#include <functional>
#include <vector>

// Images of the kinds people export as PNG, for measuring file sizes: photographs, wallpapers,
// screenshots with text, diagrams and flat art, tiled patterns. Everything but the photographs
// and wallpapers is drawn here, the same on every run (fixed seeds, the DejaVu fonts); those are
// read from a folder that bench/corpus/fetch-photos.sh fills (see bench/corpus/README.md), and
// are left out when it is missing. Needs a QApplication (the screenshots are real widgets).
namespace PngCorpus {

struct Entry {
    const char* name;
    const char* kind; // "photo", "wallpaper", "screenshot", "diagram", "pattern"
    // The image, premultiplied ARGB32; null for a photograph or wallpaper whose file is missing.
    std::function<QImage()> make;
};

// The folder the photographs are read from: $SABLECREST_PNG_CORPUS, else bench-corpus in the
// working folder.
QString photoFolder();

// Every image of the corpus, in order; nothing is drawn or read until an entry is made.
const std::vector<Entry>& entries();

}
