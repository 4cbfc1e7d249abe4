;;; The Scheme that stavewright-engrave gives each LilyPond it starts (lilypond -e, loading this file).
;;; LilyPond has started up once; each line on standard input names a directory and a score file in it:
;;; "<directory><TAB><file>". A child forked for the score moves into the directory and engraves the file
;;; there, so that its PDF and MIDI land beside it under the file's name; a crash stays in the child.
;;;
;;; The worker reports on a channel of its own, descriptor 3, which no score can reach: the child closes it
;;; (and gets /dev/null for its standard input, so that it cannot read the next request either). Nothing a
;;; score prints can therefore end, forge or move a report. The reports are lines:
;;;   "started <pid>"     the child runs, in a process group of its own whose number is its pid (so that
;;;                       stavewright-engrave can end it, Ghostscript included, when its score is cancelled)
;;;   "exit <status>"     the child has ended with this status
;;;   "signal <number>"   the child was ended by this signal
;;; The end of standard input ends LilyPond.
;;;
;;; LilyPond's own lilypond-all resets the fonts and parses the declarations file after forking, so that no
;;; thread of Pango's from before the fork can hang a child. Here each worker parses the declarations file
;;; once before its first fork and each child only resets the fonts: that saves about half a second a score,
;;; and the worker, when it forks, runs no more threads than it does without the early parse (the parse
;;; starts none of Pango's), so a child meets no lock that the early parse left held. The engraved pages
;;; and MIDI files are the same either way (compared on 300 generated scores).
;;; STAVEWRIGHT_ENGRAVE_DECLARATIONS_ONCE=0 makes each child parse the declarations for itself, as
;;; lilypond-all does; =1 (the default) parses them once.

(use-modules (ice-9 rdelim))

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

(if stavewright-engrave-timings
    (for-each (lambda (timed) (stavewright-engrave-time-procedure (car timed) (cdr timed)))
              '((ly:parse-file . "parse")
                (ly:book-process . "book")
                (postscript->pdf . "pdf")
                (write-performances-midis . "midi")
                (ly:reset-all-fonts . "fonts"))))

(define (stavewright-engrave-once directory file declarations-parsed)
  (stavewright-engrave-mark "child")
  (chdir directory)
  (let ((failed
         (if declarations-parsed
             (let ((failed '()))
               (ly:reset-all-fonts)
               ((@@ (lily) lilypond-file) (lambda (key name) (set! failed (list name))) file)
               (ly:check-expected-warnings)
               failed)
             (lilypond-all (list file)))))
    ;; The end of the run as LilyPond's own lilypond-main ends it.
    (stavewright-engrave-mark "exit")
    (if (pair? failed)
        (begin (ly:error (G_ "failed files: ~S") (string-join failed))
               ((@@ (lily) ly:exit) 1 #f))
        ((@@ (lily) ly:exit) 0 #f))))

(define (stavewright-engrave-report text)
  (display text stavewright-engrave-reports)
  (newline stavewright-engrave-reports)
  (force-output stavewright-engrave-reports))

(define (stavewright-engrave-report-status status)
  (stavewright-engrave-mark "reported")
  (if (status:term-sig status)
      (stavewright-engrave-report (format #f "signal ~a" (status:term-sig status)))
      (stavewright-engrave-report (format #f "exit ~a" (status:exit-val status)))))

;; The child's side of the fork: a group of its own, and nothing of the worker's conversation.
(define (stavewright-engrave-become-child)
  (setpgid 0 0)
  (close-port stavewright-engrave-reports)
  (let ((nothing (open-fdes "/dev/null" O_RDONLY)))
    (dup2 nothing 0)
    (close-fdes nothing)))

(define (stavewright-engrave-loop declarations-parsed)
  (let ((line (read-line (current-input-port))))
    (if (eof-object? line)
        (primitive-exit 0)
        (let ((tab (string-index line #\tab)))
          (stavewright-engrave-mark "request")
          (if (not tab)
              (stavewright-engrave-report-status (* 2 256))
              (let ((pid (primitive-fork)))
                (if (= pid 0)
                    (begin
                      (stavewright-engrave-become-child)
                      (stavewright-engrave-once (substring line 0 tab) (substring line (1+ tab))
                                                declarations-parsed))
                    (begin
                      ;; Here too, so that the group is there before it is reported; a child that has
                      ;; already ended is no longer ours to move.
                      (false-if-exception (setpgid pid pid))
                      (stavewright-engrave-mark "forked")
                      (stavewright-engrave-report (format #f "started ~a" pid))
                      (let ((status (cdr (waitpid pid))))
                        (stavewright-engrave-mark "reaped")
                        (stavewright-engrave-report-status status))))))
          (stavewright-engrave-loop declarations-parsed)))))

(define stavewright-engrave-declarations-once-by-default #t)

(let* ((switch (getenv "STAVEWRIGHT_ENGRAVE_DECLARATIONS_ONCE"))
       (declarations-parsed (if switch
                                (string=? switch "1")
                                stavewright-engrave-declarations-once-by-default)))
  (if declarations-parsed (ly:parse-init "declarations-init.ly"))
  (stavewright-engrave-loop declarations-parsed))
