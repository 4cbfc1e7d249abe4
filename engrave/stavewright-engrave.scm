;;; The Scheme that stavewright-engrave gives each LilyPond it starts (lilypond -e, loading this file).
;;; LilyPond has started up once; each line on standard input names a directory and a score file in it:
;;; "<directory><TAB><file>". A child forked for the score moves into the directory and engraves the file
;;; there, so that its PDF and MIDI land beside it under the file's name; a crash stays in the child. When
;;; the child has ended, a line that begins with the unit separator (character 31) tells how:
;;; "<US>stavewright-engrave: exit <status>" or "<US>stavewright-engrave: signal <number>". The end of
;;; standard input ends LilyPond.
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

(define (stavewright-engrave-once directory file declarations-parsed)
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
    (if (pair? failed)
        (begin (ly:error (G_ "failed files: ~S") (string-join failed))
               ((@@ (lily) ly:exit) 1 #f))
        ((@@ (lily) ly:exit) 0 #f))))

(define (stavewright-engrave-report status)
  (let ((port (current-error-port)))
    (if (status:term-sig status)
        (format port "\x1fstavewright-engrave: signal ~a\n" (status:term-sig status))
        (format port "\x1fstavewright-engrave: exit ~a\n" (status:exit-val status)))
    (force-output port)))

(define (stavewright-engrave-loop declarations-parsed)
  (let ((line (read-line (current-input-port))))
    (if (eof-object? line)
        (primitive-exit 0)
        (let ((tab (string-index line #\tab)))
          (if (not tab)
              (stavewright-engrave-report (* 2 256))
              (let ((pid (primitive-fork)))
                (if (= pid 0)
                    (stavewright-engrave-once (substring line 0 tab) (substring line (1+ tab))
                                              declarations-parsed)
                    (stavewright-engrave-report (cdr (waitpid pid))))))
          (stavewright-engrave-loop declarations-parsed)))))

(define stavewright-engrave-declarations-once-by-default #t)

(let* ((switch (getenv "STAVEWRIGHT_ENGRAVE_DECLARATIONS_ONCE"))
       (declarations-parsed (if switch
                                (string=? switch "1")
                                stavewright-engrave-declarations-once-by-default)))
  (if declarations-parsed (ly:parse-init "declarations-init.ly"))
  (stavewright-engrave-loop declarations-parsed))
