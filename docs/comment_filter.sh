#!/bin/sh
# Doxygen input filter: the header's comments quote LilyPond text. Doxygen shows text in double quotes as it
# stands, but outside quotes it would take LilyPond's backslash commands (\numericTimeSignature, \p, \include)
# for its own and "<...>" for HTML. There, in the comment part of a line, a backslash is doubled (Doxygen shows
# one) and "<" and ">" become entities. A quote may continue on the next comment line.
exec perl -ne '
    if (m{^(.*?///<?)(.*)$}s) {
        my ($code, $text) = ($1, $2);
        my $out = "";
        for my $c (split //, $text) {
            if ($c eq "\"") { $in_quote = !$in_quote; $out .= $c; next; }
            if (!$in_quote) {
                $c = "\\\\" if $c eq "\\";
                $c = "&lt;" if $c eq "<";
                $c = "&gt;" if $c eq ">";
            }
            $out .= $c;
        }
        print $code . $out;
    } else {
        $in_quote = 0;
        print;
    }' "$1"
