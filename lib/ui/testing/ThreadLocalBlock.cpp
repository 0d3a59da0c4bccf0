// A library loaded at run time with one small thread-local block: a thread that touches it gets the
// block from the heap, where the leak check's old guess about glibc's block layout can misread it.

extern "C" __attribute__ ((visibility ("default"))) char* touchThreadLocalBlock()
{
    static thread_local char block[16];
    block[0] = 1;
    return block;
}
