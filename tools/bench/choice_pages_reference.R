# Peer of BM_ReferenceList in bench/bench_choice.cpp: the distinct values of a
# text column of a 1,000,000-record dBase table, trimmed and compared without
# regard to case, sorted. Run after the benchmark (which writes the table):
#   Rscript tools/bench/choice_pages_reference.R $TMPDIR/zentrafel_bench_choice_ref.dbf
# Prints the median time of reading the table and of building the list, and
# the number of distinct values (the benchmark's list has one more entry,
# "Most frequent").
suppressMessages(library(foreign))
file <- commandArgs(trailingOnly = TRUE)[1]
med <- function(f, repeats) median(sapply(seq_len(repeats), function(i) system.time(f())[["elapsed"]])) * 1000
x <- NULL
t_read <- med(function() x <<- read.dbf(file, as.is = TRUE)$MODE, 5)
v <- NULL
t_list <- med(function() v <<- sort(unique(toupper(trimws(x)))), 5)
cat(sprintf("read.dbf: %.1f ms  list: %.1f ms  total: %.1f ms  distinct=%d\n", t_read, t_list, t_read + t_list, length(v)))
