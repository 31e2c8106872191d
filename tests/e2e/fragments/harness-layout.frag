# For the harness's own case harness/fragment: variables in a path and in a text, the
# include's lines within a block, a second file after it.
<vars>
folder  the folder of the case the files go to
word    a word written three times
body    the include's lines, between the first file's two lines
</vars>
<file name="%{folder}/first.txt">
before %{word} and %{word}
%{body}
after
</file>
<file name="%{folder}/second.txt" nonewline="yes">
%{word}
</file>
