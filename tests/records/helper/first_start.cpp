// The creation of the database files of a first start, as a process of its
// own that the records tests kill at any moment:
//   records_first_start <case data folder/> <phrase folder/>
// It prints "done" once all files are there.
#include <cstdio>

#include "records/records.h"

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    records::create_missing_databases(argv[1], argv[2]);
    std::puts("done");
    return 0;
}
