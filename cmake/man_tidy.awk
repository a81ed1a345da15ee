# Tidies the man(7) text scdoc writes: a paragraph break right before the end of an
# indented block goes after it, and a paragraph break that starts nothing (right after a
# section heading, before another break or heading, or at the end) is dropped. The page
# reads the same; mandoc -T lint and groff no longer find empty paragraphs.
{ line[NR] = $0 }
END {
    for (i = 1; i < NR; i++)
        if (line[i] == ".P" && line[i + 1] == ".RE") { line[i] = ".RE"; line[i + 1] = ".P" }
    n = 0
    for (i = 1; i <= NR; i++) {
        if (line[i] == ".P" && (n == 0 || out[n] ~ /^\.(SH|SS|TH) / || i == NR ||
                                line[i + 1] == ".P" || line[i + 1] ~ /^\.(SH|SS) /))
            continue
        out[++n] = line[i]
    }
    for (i = 1; i <= n; i++) print out[i]
}
