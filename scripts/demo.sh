#!/bin/sh
# The main job on its example input: builds were done by make; runs the example program and says where the PDF is.
set -e
build="$1"
cd "$build/examples"
./two_staff_example < /dev/null
echo " The PDF is at $(pwd)/Two_Staff_Example.pdf"
