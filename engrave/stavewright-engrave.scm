;;; The Scheme that stavewright-engrave gives each LilyPond it starts (lilypond -e, loading this file).
;;; LilyPond has started up once; each line on standard input names a directory and a score file in it:
;;; "<directory><TAB><file>", or "<directory><TAB><file><TAB><formats>" for page images beside the PDF or
;;; instead of it.
;;;
;;; The LilyPond started here is a template that never engraves a score of anyone's: it loads what every
;;; score needs (LilyPond's declarations, the fonts and the backends' Scheme, through a small score of its
;;; own, and a Ghostscript made ready in its own memory) and then forks one child per score. The child
;;; engraves that one score in its directory, so that its PDF, MIDI and pages land beside it under the file's
;;; name, and ends. Whatever a score does to LilyPond's Scheme, its options, fonts, paper sizes, the process's
;;; umask or directory, or to Ghostscript's memory and devices, it does in its own copy of the template,
;;; which goes with it; the next score starts from the template as it was. The next child is forked as soon
;;; as a score has ended, while stavewright-engrave deals with its files, so a score seldom waits for a fork.
;;;
;;; The worker reports on a channel of its own, descriptor 3, which no score can reach: the child closes it
;;; (and gets /dev/null for its standard input, so that it cannot read the worker's requests either). Nothing a
;;; score prints can therefore end, forge or move a report. The reports are lines:
;;;   "started <pid>"     the child runs, in a process group of its own whose number is its pid (so that
;;;                       stavewright-engrave can end it, Ghostscript included, when its score is cancelled)
;;;   "exit <status>"     the child has ended with this status (and what it left running in its group has
;;;                       been ended)
;;;   "signal <number>"   the child was ended by this signal
;;; The end of standard input ends LilyPond.
;;;
;;; LilyPond's own lilypond-all resets the fonts and parses the declarations file after forking, so that no
;;; thread of Pango's from before the fork can hang a child. Here the template parses the declarations and
;;; loads the fonts before it forks: a child then starts where a score of LilyPond's own command line would
;;; be after its start-up. Pango's threads end once its fonts are loaded; a template that still runs more
;;; threads than it started with when it forks has that child reset the fonts, as lilypond-all does.
;;; STAVEWRIGHT_ENGRAVE_DECLARATIONS_ONCE=0 makes each child parse the declarations for itself and reset the
;;; fonts, as lilypond-all does; STAVEWRIGHT_ENGRAVE_WARM=0 leaves the fonts to each child.

(use-modules (ice-9 rdelim) (ice-9 ftw) (ice-9 control) (srfi srfi-1) (system foreign) (rnrs bytevectors))

(define stavewright-engrave-reports (fdopen 3 "w"))

;;; STAVEWRIGHT_ENGRAVE_TIMINGS=<file> appends to the file, for bench_phases, a line for each step of each
;;; score: "<pid> <step> <seconds since the epoch>", from the worker (request read, child forked, child
;;; reaped) and from the child (its start, the fonts reset, the parse, the book's layout and PostScript, the
;;; PDF through Ghostscript, the MIDI files, its end). Without the variable nothing is timed or wrapped.
(define stavewright-engrave-timings
  (let ((file (getenv "STAVEWRIGHT_ENGRAVE_TIMINGS")))
    (and file (not (string-null? file)) (open-file file "a"))))

(define (stavewright-engrave-mark step)
  (if stavewright-engrave-timings
      (let ((now (gettimeofday)))
        (format stavewright-engrave-timings "~a ~a ~a.~6,'0d\n" (getpid) step (car now) (cdr now))
        (force-output stavewright-engrave-timings))))

;; Each timed step of LilyPond's own is its procedure wrapped in the (lily) module, where its callers find it.
(define (stavewright-engrave-time-procedure name step)
  (let* ((lily (resolve-module '(lily)))
         (original (module-ref lily name)))
    (module-set! lily name
                 (lambda arguments
                   (stavewright-engrave-mark (string-append step "-start"))
                   (call-with-values (lambda () (apply original arguments))
                     (lambda results
                       (stavewright-engrave-mark (string-append step "-end"))
                       (apply values results)))))))

(define (stavewright-engrave-switch name by-default)
  (let ((value (getenv name)))
    (if value (string=? value "1") by-default)))

;;; The C library's own, for what Guile does not offer: loading Ghostscript's library by its versioned name
;;; (Guile's dynamic-link wants a name it can add ".so" to, which only the -dev package provides) and
;;; flushing C's standard streams before a fork, so that nothing buffered is written twice.
(define stavewright-engrave-c-function
  (let ((self (dynamic-link)))
    (lambda (name return arguments)
      (pointer->procedure return (dynamic-func name self) arguments))))

(define stavewright-engrave-c-flush
  (let ((fflush (stavewright-engrave-c-function "fflush" int '(*))))
    (lambda () (fflush %null-pointer))))

;;; The PDF through a Ghostscript made ready in the template. LilyPond starts a Ghostscript for every PDF it
;;; makes (Debian's LilyPond is built without Ghostscript's library), and that start (Ghostscript's own
;;; PostScript initialisation) is most of the conversion of a small score. The template loads Ghostscript's
;;; library and initialises an instance with the arguments LilyPond gives its Ghostscript; each child
;;; inherits its own copy of that instance, untouched, and uses it once: LilyPond's own conversion (the same
;;; PostScript, .setsafe included) runs in it as it would in the Ghostscript LilyPond starts, and the
;;; instance is then ended, which completes the PDF. What a score's PostScript does to Ghostscript's memory,
;;; global or local, or to its devices, stays in that child's copy. Ghostscript's standard input is the
;;; child's, /dev/null; its output and errors go where a Ghostscript of LilyPond's would write them. A second
;;; conversion in the same child (a second book), one with other arguments (PNG pages) or a template where
;;; the library cannot be loaded goes to a Ghostscript started as LilyPond starts it.
;;; STAVEWRIGHT_ENGRAVE_GHOSTSCRIPT_READY=0 leaves every conversion to LilyPond's own Ghostscript.

;; Ghostscript's library functions by name, or #f where the library cannot be loaded.
(define stavewright-engrave-libgs
  (and
   (stavewright-engrave-switch "STAVEWRIGHT_ENGRAVE_GHOSTSCRIPT_READY" #t)
   (false-if-exception
    (let* ((dlopen (stavewright-engrave-c-function "dlopen" '* (list '* int)))
           (dlsym (stavewright-engrave-c-function "dlsym" '* '(* *)))
           (rtld-now 2)
           (library (find (lambda (handle) (not (null-pointer? handle)))
                          (map (lambda (name) (dlopen (string->pointer name) rtld-now))
                               '("libgs.so.10" "libgs.so.9" "libgs.so")))))
      (and library
           (lambda (name return arguments)
             (let ((address (dlsym library (string->pointer name))))
               (if (null-pointer? address) (error "no such function in Ghostscript's library" name))
               (pointer->procedure return address arguments))))))))

;; A C array of the strings, ended by a null pointer; the strings' memory is kept with it.
(define (stavewright-engrave-c-strings strings)
  (let* ((pointers (map (lambda (text) (string->pointer text "UTF-8")) strings))
         (size (sizeof '*))
         (array (make-bytevector (* size (1+ (length pointers))) 0)))
    (for-each (lambda (pointer k)
                (bytevector-uint-set! array (* k size) (pointer-address pointer) (native-endianness) size))
              pointers (iota (length pointers)))
    (cons (bytevector->pointer array) pointers)))

;; The instance, the arguments it was initialised with and their C strings, or #f. The strings stay with the
;; instance: the array that hands them over holds their addresses as plain numbers, which keep nothing alive.
(define (stavewright-engrave-ghostscript-prepare)
  (false-if-exception
   (let* ((gs stavewright-engrave-libgs)
          (new-instance (gs "gsapi_new_instance" int '(* *)))
          (set-encoding (gs "gsapi_set_arg_encoding" int (list '* int)))
          (initialise (gs "gsapi_init_with_args" int (list '* int '*)))
          (end (gs "gsapi_exit" int '(*)))
          (arguments (gs-cmd-args #f #f))
          (strings (stavewright-engrave-c-strings arguments))
          (held (make-bytevector (sizeof '*) 0))
          (utf-8 1))
     (and (zero? (new-instance (bytevector->pointer held) %null-pointer))
          (let ((instance (make-pointer (bytevector-uint-ref held 0 (native-endianness) (sizeof '*)))))
            (if (and (zero? (set-encoding instance utf-8))
                     (zero? (initialise instance (length arguments) (car strings))))
                (begin (stavewright-engrave-c-flush)
                       (list instance arguments strings))
                (begin (end instance) #f)))))))

(define stavewright-engrave-ghostscript #f)

;; LilyPond's ly:gs-cli (a Ghostscript for the arguments, running the PostScript), through the child's ready
;; instance where it has one for these arguments.
(define (stavewright-engrave-gs-cli original)
  (lambda (arguments postscript)
    (let ((ready stavewright-engrave-ghostscript))
      (if (not (and ready (equal? arguments (cadr ready))))
          (original arguments postscript)
          (let* ((gs stavewright-engrave-libgs)
                 (run (gs "gsapi_run_string" int (list '* '* int '*)))
                 (end (gs "gsapi_exit" int '(*)))
                 (exit-code (make-bytevector (sizeof int) 0))
                 (quit -101))
            (set! stavewright-engrave-ghostscript #f)
            (let* ((code (run (car ready) (string->pointer postscript "UTF-8") 0
                              (bytevector->pointer exit-code)))
                   (status (bytevector-sint-ref exit-code 0 (native-endianness) (sizeof int)))
                   ;; As Ghostscript ends when its input is done: the device is closed, the PDF complete.
                   (ended (end (car ready))))
              (stavewright-engrave-c-flush)
              (if (not (and (or (zero? code) (and (= code quit) (zero? status))) (zero? ended)))
                  (begin
                    (ly:warning (G_ "`(~a)' failed (~a)\n") (string-join arguments " ")
                                (if (zero? code) ended code))
                    (throw 'ly-file-failed)))))))))

(if stavewright-engrave-libgs
    (let ((lily (resolve-module '(lily))))
      (module-set! lily 'ly:gs-cli (stavewright-engrave-gs-cli (module-ref lily 'ly:gs-cli)))))

(if stavewright-engrave-timings
    (for-each (lambda (timed) (stavewright-engrave-time-procedure (car timed) (cdr timed)))
              '((ly:parse-file . "parse")
                (ly:book-process . "book")
                (postscript->pdf . "pdf")
                (write-performances-midis . "midi")
                (ly:reset-all-fonts . "fonts"))))

;;; Page images. The formats are "pdf", "svg" and "png<dots per inch>", those asked for, joined by commas,
;;; and a child engraves them as one LilyPond started with the footer's arguments would: "--formats=pdf,png
;;; -dresolution=N" (or "--png") for the PDF and the PNG pages, which Ghostscript makes from the PostScript in
;;; one go; "-dbackend=svg" for SVG pages alone; and beside a PDF or PNG pages, a second pass over the same text
;;; with the SVG backend, as LilyPond reads a second file of its command line. The formats of a LilyPond run
;;; are fixed when it starts, so the worker hands the child's to the step that converts the PostScript.
(define stavewright-engrave-ps-formats #f)

(let* ((lily (resolve-module '(lily)))
       (original (module-ref lily 'postprocess-output)))
  (module-set! lily 'postprocess-output
               (lambda (paper module formats . rest)
                 (apply original paper module (or stavewright-engrave-ps-formats formats) rest))))

;; The default paper and layout of the session with the text fonts that the declarations give them under the
;; SVG backend (generic families that a browser has, where the PostScript backend names LilyPond's own).
(define (stavewright-engrave-svg-text-fonts)
  (for-each
   (lambda (entry)
     (let ((value (cdddr entry)))
       (if (and (memq (car entry) '($defaultpaper $defaultlayout)) (ly:output-def? value))
           (let ((scope (ly:output-def-scope value)))
             (if (module-locally-bound? scope 'fonts)
                 (module-define! scope 'fonts
                                 (make-default-fonts-tree
                                  (/ (ly:output-def-lookup value 'staff-height)
                                     (* 20 (ly:output-def-lookup value 'pt))))))))))
   (@@ (lily) lilypond-declarations)))

;; The formats as a list of their names and the PNG resolution: ("pdf" "png") and 150, say.
(define (stavewright-engrave-formats text)
  (let* ((kinds (if text (string-split text #\,) '()))
         (png (find (lambda (kind) (string-prefix? "png" kind)) kinds)))
    (values (filter-map (lambda (kind)
                          (cond ((string=? kind "pdf") "pdf")
                                ((string-prefix? "png" kind) "png")
                                (else #f)))
                        kinds)
            (and (member "svg" kinds) #t)
            (and png (string->number (substring png 3))))))

(define (stavewright-engrave-report text)
  (display text stavewright-engrave-reports)
  (newline stavewright-engrave-reports)
  (force-output stavewright-engrave-reports))

(define (stavewright-engrave-report-status status)
  (stavewright-engrave-mark "reported")
  (if (status:term-sig status)
      (stavewright-engrave-report (format #f "signal ~a" (status:term-sig status)))
      (stavewright-engrave-report (format #f "exit ~a" (status:exit-val status)))))

;;; The child: one score, ended as LilyPond's own lilypond-main ends its run (status 1 when the score
;;; failed). A child waits for its request on a pipe of its own, which it closes once it has read the one
;;; line; its standard input is /dev/null and descriptor 3 closed.

;; Ends the child as ly:exit ends LilyPond, without running what the C library and LilyPond do at exit (freeing
;; what the process is about to lose anyway, which writes to pages it shares with the template): every port
;; and stream is flushed, and the files of the score were closed when they were written.
(define (stavewright-engrave-exit status)
  (case status
    ((0) (ly:basic-progress (G_ "Success: compilation successfully completed")))
    ((1) (ly:warning (G_ "Compilation completed with warnings or errors"))))
  (flush-all-ports)
  (stavewright-engrave-c-flush)
  (primitive-exit status))

;; While the child waits for its score, it takes the copy-on-write faults that the score would otherwise take
;; on its way: every resident page of its private writable memory (LilyPond's and Guile's heaps, the
;; collector's, Ghostscript's) is written with what it holds, the writing stopping as soon as the request is
;; there. A service that waits between scores so gives its next score a copy of its own ready to run; in a
;; busy batch the request comes at once and little is touched.
(define stavewright-engrave-mincore (stavewright-engrave-c-function "mincore" int (list '* size_t '*)))

(define (stavewright-engrave-private-ranges)
  (call-with-input-file "/proc/self/maps"
    (lambda (port)
      (let loop ((ranges '()))
        (let ((line (read-line port)))
          (if (eof-object? line)
              (reverse ranges)
              (let ((fields (string-split line #\space)))
                (loop (if (and (>= (length fields) 2) (string=? (cadr fields) "rw-p"))
                          (let ((bounds (map (lambda (bound) (string->number bound 16))
                                             (string-split (car fields) #\-))))
                            (cons (cons (car bounds) (- (cadr bounds) (car bounds))) ranges))
                          ranges)))))))))

(define stavewright-engrave-gc-disable (stavewright-engrave-c-function "GC_disable" void '()))
(define stavewright-engrave-gc-enable (stavewright-engrave-c-function "GC_enable" void '()))

;; The collector stays off meanwhile: a collection could give back free blocks of its heap between the look at
;; the mappings and the writing.
(define (stavewright-engrave-take-faults requests)
  (dynamic-wind stavewright-engrave-gc-disable
                (lambda () (stavewright-engrave-write-resident-pages requests))
                stavewright-engrave-gc-enable))

(define (stavewright-engrave-write-resident-pages requests)
  (let ((page 4096))
    (let/ec stop
      (for-each
       (lambda (range)
         (let* ((start (make-pointer (car range)))
                (pages (quotient (cdr range) page))
                (resident (make-bytevector pages 0)))
           (if (zero? (stavewright-engrave-mincore start (cdr range) (bytevector->pointer resident)))
               (let ((memory (pointer->bytevector start (cdr range))))
                 (do ((k 0 (1+ k))) ((= k pages))
                   ;; A look at the request every 64 pages, written or not, keeps its wait to a few ms.
                   (if (and (zero? (logand k 63)) (char-ready? requests)) (stop #t))
                   (if (odd? (bytevector-u8-ref resident k))
                       (let ((at (* k page)))
                         (bytevector-u8-set! memory at (bytevector-u8-ref memory at)))))))))
       (stavewright-engrave-private-ranges)))))

(define (stavewright-engrave-score directory file formats)
  (stavewright-engrave-mark "child")
  (chdir directory)
  (let* ((failed '())
         (settings (ly:all-options))
         (handler (lambda (key name) (set! failed (cons name failed)))))
    (call-with-values (lambda () (stavewright-engrave-formats formats))
      (lambda (ps-formats svg resolution)
        (if resolution (ly:set-option 'resolution resolution))
        (if (and svg (null? ps-formats))
            ;; SVG pages alone: the backend as LilyPond sets it up when started with it, whose declarations
            ;; give the default paper the SVG backend's text fonts.
            (begin (ly:set-option 'backend 'svg)
                   (ly:set-option 'music-strings-to-paths #t)
                   (stavewright-engrave-svg-text-fonts))
            (if (pair? ps-formats) (set! stavewright-engrave-ps-formats ps-formats)))
        ((@@ (lily) lilypond-file) handler file)
        (ly:check-expected-warnings)
        (if (and svg (pair? ps-formats))
            ;; The second pass, as lilypond-all goes on to the next file.
            (begin ((@@ (lily) session-terminate))
                   (for-each (lambda (setting) (ly:set-option (car setting) (cdr setting))) settings)
                   (if resolution (ly:set-option 'resolution resolution))
                   (flush-all-ports)
                   (set! stavewright-engrave-ps-formats #f)
                   (ly:set-option 'backend 'svg)
                   ((@@ (lily) lilypond-file) handler file)
                   (ly:check-expected-warnings)))))
    (stavewright-engrave-mark "exit")
    (if (pair? failed)
        (begin (ly:error (G_ "failed files: ~S") (string-join failed))
               (stavewright-engrave-exit 1))
        (stavewright-engrave-exit 0))))

(define (stavewright-engrave-child requests reset-fonts parse-declarations)
  (setpgid 0 0)
  (close-port stavewright-engrave-reports)
  (let ((nothing (open-fdes "/dev/null" O_RDONLY)))
    (dup2 nothing 0)
    (close-fdes nothing))
  (sigaction SIGPIPE SIG_DFL)
  (if stavewright-engrave-warm (false-if-exception (stavewright-engrave-take-faults requests)))
  (let ((line (read-line requests)))
    (close-port requests)
    (if (eof-object? line) (primitive-exit 0))
    ;; As lilypond-all starts, after the fork, where the template has not done it before.
    (if reset-fonts (ly:reset-all-fonts))
    (if parse-declarations (ly:parse-init "declarations-init.ly"))
    (let* ((fields (string-split line #\tab))
           (formats (and (= (length fields) 3) (caddr fields))))
      (stavewright-engrave-score (car fields) (cadr fields) formats))))

;;; The template.

;; The template's threads, by the entries of /proc/self/task.
(define (stavewright-engrave-threads)
  (let ((tasks (scandir "/proc/self/task" (lambda (name) (not (member name '("." "..")))))))
    (if tasks (length tasks) 0)))

(define stavewright-engrave-threads-at-start (stavewright-engrave-threads))

(define stavewright-engrave-declarations-once
  (stavewright-engrave-switch "STAVEWRIGHT_ENGRAVE_DECLARATIONS_ONCE" #t))

(define stavewright-engrave-warm
  (and stavewright-engrave-declarations-once (stavewright-engrave-switch "STAVEWRIGHT_ENGRAVE_WARM" #t)))

;; A small score of the template's own that touches what most scores use: titles, names and markup in the
;; text fonts' shapes, the music font at the default staff size and its smaller sizes (grace notes, cue
;; sizes, dynamics, tempo marks), lyrics, and the MIDI file. Its PostScript is made (not converted) and its
;; files removed.
(define stavewright-engrave-warm-up-score "\\version \"2.24.0\"
\\header { title = \"Warm\" subtitle = \"up\" composer = \\markup \\italic \"c\" arranger = \\markup \\sans \"a\" }
\\score {
  <<
    \\new Staff \\with { instrumentName = \"Warm\" shortInstrumentName = \"W.\" } \\relative c'' {
      \\tempo \"Allegro\" 4 = 120 \\clef treble \\key g \\major \\time 3/4
      \\mark \\default c4\\f^\\markup \\bold \"b\" \\grace d8 e4-> <c e g>4\\p~ |
      <c e g>2.\\fermata_\\markup \\typewriter \"t\" | \\tuplet 3/2 { c8\\< d e\\! } f2\\mf |
      \\override NoteHead.font-size = #-3 c4 d e \\revert NoteHead.font-size \\bar \"|.\" }
    \\addlyrics { la la la la la la la la la la }
    \\new Staff { \\clef bass c4 d e | c2. | R2. | c4 d e }
  >>
  \\layout { }
  \\midi { }
}
")

;; Runs `thunk` with standard output and error going nowhere, so that its lines reach no score's messages.
(define (stavewright-engrave-silently thunk)
  (flush-all-ports)
  (stavewright-engrave-c-flush)
  (let ((out (dup 1))
        (err (dup 2))
        (nothing (open-fdes "/dev/null" O_WRONLY)))
    (dup2 nothing 1)
    (dup2 nothing 2)
    (close-fdes nothing)
    (dynamic-wind
      (lambda () #t)
      thunk
      (lambda ()
        (flush-all-ports)
        (stavewright-engrave-c-flush)
        (dup2 out 1)
        (dup2 err 2)
        (close-fdes out)
        (close-fdes err)))))

;; A directory of the template's own for the warm-up score, made where LilyPond makes its temporary files.
(define (stavewright-engrave-private-directory)
  (let loop ((tries 0))
    (let ((name (format #f "~a/stavewright-warm-~a-~a"
                        (or (getenv "TMPDIR") "/tmp") (getpid)
                        (random (expt 2 40) (random-state-from-platform)))))
      (catch 'system-error
        (lambda () (mkdir name #o700) name)
        (lambda arguments
          (if (and (= (system-error-errno arguments) EEXIST) (< tries 100))
              (loop (1+ tries))
              (apply throw arguments)))))))

(define (stavewright-engrave-remove-directory name)
  (for-each (lambda (entry) (false-if-exception (delete-file (string-append name "/" entry))))
            (or (scandir name (lambda (entry) (not (member entry '("." "..")))))
                '()))
  (false-if-exception (rmdir name)))

(define (stavewright-engrave-warm-up)
  (let ((here (getcwd))
        (settings (ly:all-options))
        (directory (false-if-exception (stavewright-engrave-private-directory))))
    (if directory
        (stavewright-engrave-silently
         (lambda ()
           (false-if-exception
            (dynamic-wind
              (lambda () (chdir directory))
              (lambda ()
                (call-with-output-file "warm.ly"
                  (lambda (port) (display stavewright-engrave-warm-up-score port)))
                (set! stavewright-engrave-ps-formats '("ps"))
                ((@@ (lily) lilypond-file) (lambda (key name) #f) "warm.ly"))
              (lambda ()
                (set! stavewright-engrave-ps-formats #f)
                ((@@ (lily) session-terminate))
                (for-each (lambda (setting) (ly:set-option (car setting) (cdr setting))) settings)
                (chdir here)
                (stavewright-engrave-remove-directory directory)))))))))

;; The spare child, forked before its score is known: (pid . the port its request goes to), or #f.
(define stavewright-engrave-spare #f)

(define (stavewright-engrave-fork-spare)
  (let ((requests (pipe))
        ;; Pango's threads have ended once the fonts are loaded; where one still runs, the child cannot
        ;; trust the fonts' state and loads them again.
        (reset-fonts (or (not stavewright-engrave-warm)
                         (> (stavewright-engrave-threads) stavewright-engrave-threads-at-start))))
    (flush-all-ports)
    (stavewright-engrave-c-flush)
    (let ((pid (primitive-fork)))
      (if (= pid 0)
          ;; Nothing thrown in the child may come back to the template's loop in it: the child ends there.
          (catch #t
            (lambda ()
              (close-port (cdr requests))
              (stavewright-engrave-child (car requests) reset-fonts
                                         (not stavewright-engrave-declarations-once)))
            (lambda (key . arguments)
              (if (eq? key 'quit) (apply throw key arguments))
              (primitive-exit 1)))
          (begin
            ;; Here too, so that the group is there before it is reported; a child that has already ended
            ;; is no longer ours to move.
            (false-if-exception (setpgid pid pid))
            (stavewright-engrave-mark "forked")
            (close-port (car requests))
            (set! stavewright-engrave-spare (cons pid (cdr requests))))))))

;; Hands the request to the spare; returns its pid, or #f when it had died before it could take it.
(define (stavewright-engrave-hand-over line)
  (if (not stavewright-engrave-spare) (stavewright-engrave-fork-spare))
  (let* ((spare stavewright-engrave-spare)
         (given (false-if-exception
                 (begin (display line (cdr spare))
                        (newline (cdr spare))
                        (force-output (cdr spare))
                        #t))))
    (set! stavewright-engrave-spare #f)
    (false-if-exception (close-port (cdr spare)))
    (if given
        (car spare)
        (begin (waitpid (car spare)) #f))))

(define (stavewright-engrave-engrave line)
  (let ((pid (or (stavewright-engrave-hand-over line) (stavewright-engrave-hand-over line))))
    (if (not pid)
        (stavewright-engrave-report-status (* 1 256))
        (begin
          (stavewright-engrave-report (format #f "started ~a" pid))
          (let ((status (cdr (waitpid pid))))
            ;; What the score left running in its group goes with it.
            (false-if-exception (kill (- pid) SIGKILL))
            (stavewright-engrave-report-status status)
            ;; The next score's child is made while stavewright-engrave takes this one's files and makes the
            ;; next copy ready, not while a score engraves: the fork and the score's first writes both go to
            ;; the pages the score shares with the template, and a fork then slowed the score down.
            (stavewright-engrave-fork-spare))))))

(define (stavewright-engrave-loop)
  (let ((line (read-line (current-input-port))))
    (if (eof-object? line)
        (begin (if stavewright-engrave-spare
                   (let ((spare stavewright-engrave-spare))
                     (false-if-exception (close-port (cdr spare)))
                     (waitpid (car spare))))
               (primitive-exit 0)))
    (stavewright-engrave-mark "request")
    (if (string-index line #\tab)
        (stavewright-engrave-engrave line)
        (stavewright-engrave-report-status (* 2 256)))
    (stavewright-engrave-loop)))

;; A child that has died shows as an error on the pipe, not as the end of the worker.
(sigaction SIGPIPE SIG_IGN)

(if stavewright-engrave-declarations-once
    (begin
      (ly:reset-all-fonts)
      (ly:parse-init "declarations-init.ly")
      (if stavewright-engrave-warm (stavewright-engrave-warm-up))))
;; Made after the warm-up, which converts nothing, so that no child's instance has been used before.
(if stavewright-engrave-libgs
    (set! stavewright-engrave-ghostscript (stavewright-engrave-ghostscript-prepare)))
(gc)
(stavewright-engrave-fork-spare)
(stavewright-engrave-loop)
