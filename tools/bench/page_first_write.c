/* The first write of fresh memory on large pages against ordinary ones, as
 * a process meets it: an array of MIB MiB on a 2 MiB boundary, advised
 * MADV_HUGEPAGE (LARGE = 1) or MADV_NOHUGEPAGE (0), written a byte every
 * 4 KiB, then read three times whole as doubles. Prints both times.
 *
 *   cc -O2 -o /tmp/page_first_write tools/bench/page_first_write.c
 *   for r in 1 2 3 4 5; do for l in 1 0; do sleep 3; taskset -c 7 /tmp/page_first_write 64 $l; done; done
 *
 * The pause lets the host of a virtual machine take freed memory back, as it
 * does a few seconds after a process freed it; without it the large pages a
 * process just freed may still be held (then far cheaper).
 */
#include <stdio.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <time.h>

static double Seconds(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

int main(int argc, char** argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: %s MIB LARGE(0|1)\n", argv[0]);
        return 2;
    }
    const size_t bytes = (size_t)atoi(argv[1]) << 20;
    const int large = atoi(argv[2]);
    volatile char* data = aligned_alloc((size_t)2 << 20, bytes);
    if (!data || bytes == 0)
        return 1;
    madvise((void*)data, bytes, large ? MADV_HUGEPAGE : MADV_NOHUGEPAGE);
    double start = Seconds();
    for (size_t i = 0; i < bytes; i += 4096)
        data[i] = 1;
    const double write = Seconds() - start;
    start = Seconds();
    const double* values = (const double*)data;
    double sum = 0.0;
    for (int pass = 0; pass < 3; ++pass)
        for (size_t i = 0; i < bytes / sizeof(double); ++i)
            sum += values[i];
    const double read = Seconds() - start;
    printf("%s pages, %s MiB: first write %.1f ms (%.2f ms a 2 MiB), three reads %.1f ms (%g)\n",
           large ? "large" : "ordinary", argv[1], write * 1e3, write * 1e3 * 2.0 / ((double)bytes / 1048576.0),
           read * 1e3, sum);
    return 0;
}
