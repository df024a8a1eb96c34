// giflib on its own, the floor the caption job is measured against:
//
//   GiflibGifCopy IN.gif OUT.gif   every frame decoded (DGifSlurp) and encoded again (EGifSpew)
//                                  with no pixel work between
//   GiflibGifCopy --decode IN.gif  every frame decoded, nothing written
#include <gif_lib.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    const bool decodeOnly = argc == 3 && std::string(argv[1]) == "--decode";
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s IN.gif OUT.gif | --decode IN.gif\n", argv[0]);
        return 2;
    }
    int error = 0;
    GifFileType* in = DGifOpenFileName(decodeOnly ? argv[2] : argv[1], &error);
    if (!in || DGifSlurp(in) == GIF_ERROR) {
        std::fprintf(stderr, "cannot read: %s\n", GifErrorString(in ? in->Error : error));
        return 1;
    }
    if (decodeOnly) {
        std::printf("%d frames\n", in->ImageCount);
        DGifCloseFile(in, &error);
        return 0;
    }
    GifFileType* out = EGifOpenFileName(argv[2], false, &error);
    if (!out) {
        std::fprintf(stderr, "cannot write: %s\n", GifErrorString(error));
        return 1;
    }
    out->SWidth = in->SWidth;
    out->SHeight = in->SHeight;
    out->SColorResolution = in->SColorResolution;
    out->SBackGroundColor = in->SBackGroundColor;
    out->SColorMap = in->SColorMap ? GifMakeMapObject(in->SColorMap->ColorCount, in->SColorMap->Colors) : nullptr;
    for (int i = 0; i < in->ImageCount; ++i)
        GifMakeSavedImage(out, &in->SavedImages[i]); // frames, palettes and extension blocks
    if (EGifSpew(out) == GIF_ERROR) { // also closes the file
        std::fprintf(stderr, "cannot write: %s\n", GifErrorString(out->Error));
        return 1;
    }
    DGifCloseFile(in, &error);
    return 0;
}
