#!/usr/bin/env bash
# Makes the fuzzers' seed corpora: small pictures in the shapes the decoders must handle
# (alpha, palettes, grey, 16 bits, interlace, progressive and CMYK JPEG, EXIF orientation,
# animation with disposal and transparency). Needs ImageMagick; run it from anywhere.
set -euo pipefail
cd "$(dirname "$0")/corpus"
mkdir -p PngDecodeFuzz JpegDecodeFuzz GifDecodeFuzz
src="-size 16x12 gradient:red-blue"

# No date chunks, so making the corpus again gives the same files.
convert $src -define png:exclude-chunks=date,time -alpha set -channel A -evaluate set 60% +channel PNG32:PngDecodeFuzz/rgba.png
convert $src -define png:exclude-chunks=date,time PNG24:PngDecodeFuzz/rgb.png
convert $src -define png:exclude-chunks=date,time -colors 8 PNG8:PngDecodeFuzz/palette.png
convert $src -define png:exclude-chunks=date,time -colorspace Gray PngDecodeFuzz/grey.png
convert $src -define png:exclude-chunks=date,time -depth 16 PNG48:PngDecodeFuzz/deep.png
convert $src -define png:exclude-chunks=date,time -interlace PNG PngDecodeFuzz/interlaced.png

convert $src -quality 90 JpegDecodeFuzz/baseline.jpg
convert $src -quality 75 -interlace JPEG JpegDecodeFuzz/progressive.jpg
convert $src -colorspace Gray JpegDecodeFuzz/grey.jpg
convert $src -colorspace CMYK JpegDecodeFuzz/cmyk.jpg
# EXIF orientation 6 (turn clockwise to show): an APP1 block put right after the SOI marker.
convert $src -quality 90 -strip exif.tmp.jpg
{ head -c 2 exif.tmp.jpg
  printf '\xff\xe1\x00\x22Exif\x00\x00MM\x00\x2a\x00\x00\x00\x08\x00\x01\x01\x12\x00\x03\x00\x00\x00\x01\x00\x06\x00\x00\x00\x00\x00\x00'
  tail -c +3 exif.tmp.jpg; } > JpegDecodeFuzz/exif-right.jpg
rm -f exif.tmp.jpg
convert $src -sampling-factor 4:4:4 -quality 100 JpegDecodeFuzz/full-chroma.jpg

convert $src -colors 16 GifDecodeFuzz/still.gif
convert $src -colors 16 -interlace GIF GifDecodeFuzz/interlaced.gif
convert -size 12x12 -delay 10 -loop 0 -dispose Background xc:red \
  \( -size 6x6 xc:green -repage +3+3 \) -dispose Previous \( -size 4x4 xc:blue -repage +1+1 \) \
  -dispose None \( -size 12x12 xc:none -fill yellow -draw "circle 6,6 6,2" \) GifDecodeFuzz/animated.gif
# The rich-text reader starts from the app's own documents.
mkdir -p RichTextFuzz
cp ../../Resources/Documents/*.rtf RichTextFuzz/
# ...and a document of 64 KB whose look changes every character: reading must stay linear in it.
{ printf '{\\rtf1{\\colortbl ;\\red200\\green0\\blue0;}'
  for _ in $(seq 3850); do printf '\\b a\\b0 b{\\cf1 c}'; done
  printf '}'; } > RichTextFuzz/changing-looks.rtf
echo "corpus: $(find . -type f | wc -l) files"
