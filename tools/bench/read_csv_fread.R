#!/usr/bin/Rscript
# R data.table's fread on the file of bench/bench_text_table_read (1,000,000
# incidents: id, x, y, weight, time; the program writes it to the temporary
# folder as zentrafel-bench-points.csv), the columns the point set takes:
#
#   Rscript tools/bench/read_csv_fread.R FILE THREADS [REPEAT]
#
# REPEAT timed reads (default 1; the first is a read in a fresh R session);
# prints the rows and the best time. Run beside `bench_text_table_read --points FILE THREADS`,
# which prints the same line for the program's reading into a point set.
suppressMessages(library(data.table))
a <- commandArgs(TRUE)
if (length(a) < 2) stop("usage: read_csv_fread.R FILE THREADS [REPEAT]")
setDTthreads(as.integer(a[2]))
repeat_count <- if (length(a) >= 3) as.integer(a[3]) else 1L
best <- Inf
for (i in seq_len(repeat_count)) {
  t <- Sys.time()
  d <- fread(a[1], select = c("x", "y", "weight", "time"))
  best <- min(best, as.numeric(Sys.time() - t, units = "secs"))
}
cat(sprintf("fread (data.table %s, %d threads): %d rows, best %.1f ms\n",
            as.character(packageVersion("data.table")), getDTthreads(), nrow(d), best * 1000))
