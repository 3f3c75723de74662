#include "app/LazyLibrary.h"

#include <dlfcn.h>
#include <cstdio>
#include <cstdlib>

void* shamble_lazy_resolve(shamble_app::LazyLibrary* lib, unsigned index) {
    std::call_once(lib->opened, [lib] {
        lib->handle = dlopen(lib->soname, RTLD_NOW | RTLD_GLOBAL);
        if (!lib->handle) {
            std::fprintf(stderr, "shamble: cannot load %s: %s\n", lib->soname, dlerror());
            std::abort();
        }
    });
    const char* name = lib->names + lib->offsets[index];
    void* address = dlsym(lib->handle, name);
    if (!address) {
        std::fprintf(stderr, "shamble: %s has no function %s\n", lib->soname, name);
        std::abort();
    }
    // Threads that race here store the same address.
    __atomic_store_n(&lib->addresses[index], address, __ATOMIC_RELEASE);
    return address;
}

// Entered by a jump from an entry point with the library in r10 and the slot
// in r11 (scratch registers that carry no argument), and the caller's return
// address on top of the stack, so the stack is 8 bytes off 16 here. It saves
// the argument registers (rdi, rsi, rdx, rcx, r8, r9, rax for a variadic
// call's vector count, xmm0-7), looks the address up, puts everything back
// and jumps to the function, which returns to the caller.
asm(R"(
    .pushsection .text
    .globl shamble_lazy_enter
    .hidden shamble_lazy_enter
    .type shamble_lazy_enter, @function
    .p2align 4
shamble_lazy_enter:
    pushq %rbp
    movq %rsp, %rbp
    pushq %rdi
    pushq %rsi
    pushq %rdx
    pushq %rcx
    pushq %r8
    pushq %r9
    pushq %rax
    pushq %rax
    subq $128, %rsp
    movdqu %xmm0, 0(%rsp)
    movdqu %xmm1, 16(%rsp)
    movdqu %xmm2, 32(%rsp)
    movdqu %xmm3, 48(%rsp)
    movdqu %xmm4, 64(%rsp)
    movdqu %xmm5, 80(%rsp)
    movdqu %xmm6, 96(%rsp)
    movdqu %xmm7, 112(%rsp)
    movq %r10, %rdi
    movl %r11d, %esi
    call shamble_lazy_resolve
    movq %rax, %r11
    movdqu 0(%rsp), %xmm0
    movdqu 16(%rsp), %xmm1
    movdqu 32(%rsp), %xmm2
    movdqu 48(%rsp), %xmm3
    movdqu 64(%rsp), %xmm4
    movdqu 80(%rsp), %xmm5
    movdqu 96(%rsp), %xmm6
    movdqu 112(%rsp), %xmm7
    addq $128, %rsp
    popq %rax
    popq %rax
    popq %r9
    popq %r8
    popq %rcx
    popq %rdx
    popq %rsi
    popq %rdi
    popq %rbp
    jmpq *%r11
    .size shamble_lazy_enter, .-shamble_lazy_enter
    .popsection
)");
