#!/usr/bin/env bash
# Turns a Markdown document of the project into a page a Windows user opens
# with a double click: GitHub's Markdown (tables) by cmark-gfm, headings
# with the anchors the links use, links to other .md files pointing at their
# .html. Writes the same bytes for the same input.
#   tools/windows/readme-html.sh IN.md OUT.html TITLE
set -euo pipefail
in=$1 out=$2 title=$3
{
  printf '<!DOCTYPE html>\n<html lang="en">\n<head>\n<meta charset="utf-8">\n<title>%s</title>\n' "$title"
  printf '<style>body{font-family:Segoe UI,sans-serif;max-width:60em;margin:2em auto;padding:0 1em;line-height:1.45}'
  printf 'table{border-collapse:collapse}td,th{border:1px solid #bbb;padding:.25em .5em;vertical-align:top}'
  printf 'pre,code{font-family:Consolas,monospace;background:#f3f3f3}pre{padding:.5em;overflow:auto}img{max-width:100%%}</style>\n'
  printf '</head>\n<body>\n'
  cmark-gfm --extension table --extension autolink "$in" | perl -pe '
    # The anchors GitHub gives headings: lower case, blanks to "-", other
    # punctuation dropped.
    s{<h([1-6])>(.*?)</h\1>}{
      my ($l, $t) = ($1, $2);
      (my $id = lc $t) =~ s/<[^>]*>//g;
      $id =~ s/&[a-z]+;//g; $id =~ s/[^\w\- ]//g; $id =~ s/ /-/g;
      "<h$l id=\"$id\">$t</h$l>"
    }ge;
    s{href="([^":#]*)\.md(#[^"]*)?"}{href="$1.html$2"}g;'
  printf '</body>\n</html>\n'
} >"$out"
