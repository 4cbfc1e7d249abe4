;;; The Scheme that stavewright-engrave gives each LilyPond it starts (lilypond -e, loading this file).
;;; LilyPond has started up once; each line on standard input names a directory and a score file in it:
;;; "<directory><TAB><file>", or "<directory><TAB><file><TAB><formats>" for page images beside the PDF or
;;; instead of it. A child forked by the worker moves into the directory and engraves the file there, so that
;;; its PDF, MIDI and pages land beside it under the file's name; a crash stays in the child.
;;;
;;; The worker reports on a channel of its own, descriptor 3, which no score can reach: the child closes it
;;; (and gets /dev/null for its standard input, so that it cannot read the worker's requests either). Nothing a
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

(use-modules (ice-9 rdelim) (srfi srfi-1))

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

;;; The PDF through a Ghostscript that the child keeps for its scores. LilyPond starts a Ghostscript for every
;;; PDF it makes, and that start (Ghostscript's own PostScript initialisation) is most of the conversion of a
;;; small score: about 130 ms of 150. A child starts one at its first PDF and hands it each score's PostScript
;;; as LilyPond's own command line does: a fresh copy of the pdfwrite device with the same settings, the same
;;; defaults (selectdevice's screen, "newpath fill"), the PostScript run, and then the device turned to another
;;; file, which completes the PDF. Each score runs inside save and restore and on a device of its own, so that
;;; nothing of one score's PostScript reaches the next. The whole job is one procedure, made before its save, so
;;; that the restore finds nothing newer than the save on Ghostscript's stacks, and run under stopped, so that
;;; whatever goes wrong in it the answer still comes. The pages are those of LilyPond's own conversion
;;; (compared in the tests).
;;;
;;; LilyPond turns Ghostscript's file safety on once the PostScript is open (.setsafe), which cannot be undone,
;;; so a Ghostscript that serves several scores is started with -dSAFER instead, allowed to read and write only
;;; in the directory of LilyPond's temporary files, where the PostScript is. The PDF is made there and moved
;;; beside the score (renamed, or copied where the two are on different file systems) under the name LilyPond
;;; gives it. Each answer ends with a line that holds a word chosen at random when the Ghostscript started, so
;;; that nothing a score's PostScript prints can end it early; the lines before it are what Ghostscript printed,
;;; and go where they would have gone. A conversion that fails fails its score as LilyPond's does, and the
;;; Ghostscript goes with it (the child ends after a failed score anyway).
;;; STAVEWRIGHT_ENGRAVE_GHOSTSCRIPT_KEPT=0 leaves the conversion to LilyPond, a Ghostscript for each PDF.

(use-modules (ice-9 popen))

(define stavewright-engrave-ghostscript-kept
  (not (equal? (getenv "STAVEWRIGHT_ENGRAVE_GHOSTSCRIPT_KEPT") "0")))

;; The child's Ghostscript: (port marker directory), or #f.
(define stavewright-engrave-ghostscript #f)

;; A PostScript string that holds `text` as it is.
(define (stavewright-engrave-ps-string text)
  (string-append
   "("
   (list->string
    (append-map (lambda (c)
                  (case c
                    ((#\\ #\( #\)) (list #\\ c))
                    ((#\newline) (list #\\ #\n))
                    ((#\return) (list #\\ #\r))
                    (else (list c))))
                (string->list text)))
   ")"))

;; Ghostscript's arguments as LilyPond gives them, but safe from the start and kept waiting for more.
(define (stavewright-engrave-ghostscript-arguments directory)
  (append-map (lambda (argument)
                (cond ((equal? argument "-dNOSAFER")
                       (list "-dSAFER" (string-append "--permit-file-all=" directory "/")))
                      ((equal? argument "-dBATCH") (list "-dNOPROMPT"))
                      (else (list argument))))
              (gs-cmd-args #f #f)))

(define (stavewright-engrave-ghostscript-start directory)
  (let* ((arguments (stavewright-engrave-ghostscript-arguments directory))
         (marker (format #f "stavewright-ghostscript-~a"
                         (random (expt 2 62) (random-state-from-platform))))
         ;; Started in the temporary directory (it is given whole paths only), so that it holds on to
         ;; no score's directory while it waits for the next score.
         (here (getcwd))
         (port (dynamic-wind (lambda () (chdir directory))
                             (lambda () (apply open-pipe* OPEN_BOTH arguments))
                             (lambda () (chdir here)))))
    (ly:debug (G_ "Invoking `~a'...") (string-join arguments))
    (set! stavewright-engrave-ghostscript (list port marker directory))))

(define (stavewright-engrave-ghostscript-stop)
  (if stavewright-engrave-ghostscript
      (begin (false-if-exception (close-port (car stavewright-engrave-ghostscript)))
             (set! stavewright-engrave-ghostscript #f))))

;; Sends a job and reads Ghostscript's answer up to the marker's line; returns the rest of that line ("done", or
;; "failed" and the error), or #f when Ghostscript has ended.
(define (stavewright-engrave-ghostscript-run job)
  (let ((port (car stavewright-engrave-ghostscript))
        (marker (cadr stavewright-engrave-ghostscript)))
    (and (false-if-exception (begin (display job port) (newline port) (force-output port) #t))
         (let loop ()
           (let ((line (false-if-exception (read-line port))))
             (cond ((not (string? line)) #f)
                   ((string-prefix? (string-append marker " ") line)
                    (substring line (1+ (string-length marker))))
                   (else (display line) (newline) (force-output) (loop))))))))

;; Moves the PDF made in the temporary directory to `destination`, through a file beside it when the two are
;; on different file systems, so that the PDF appears whole.
(define (stavewright-engrave-move-pdf made near destination)
  (catch 'system-error
    (lambda () (rename-file made destination))
    (lambda arguments
      (if (= (system-error-errno arguments) EXDEV)
          (begin (copy-file made near)
                 (delete-file made)
                 (rename-file near destination))
          (apply throw arguments)))))

(define (stavewright-engrave-kept-postscript->pdf paper-width paper-height base-name tmp-name)
  (let* ((directory (dirname tmp-name))
         (made (string-append tmp-name ".pdf"))
         ;; As LilyPond names the PDF beside the score before it renames it.
         (near (format #f "~a/~a.pdf" (dirname base-name) (basename tmp-name)))
         (destination (string-append base-name ".pdf")))
    (if (and stavewright-engrave-ghostscript
             (not (equal? (caddr stavewright-engrave-ghostscript) directory)))
        (stavewright-engrave-ghostscript-stop))
    (if (not stavewright-engrave-ghostscript) (stavewright-engrave-ghostscript-start directory))
    (ly:message (G_ "Converting to `~a'...\n") destination)
    (let* ((marker (cadr stavewright-engrave-ghostscript))
           (job (string-join
                 (list
                  "{ save /stavewright-save exch def"
                  "/stavewright-device (pdfwrite) finddevice copydevice def"
                  "mark {"
                  "mark /OutputFile"
                  (stavewright-engrave-ps-string (string-join (string-split made #\%) "%%"))
                  "/CompatibilityLevel 1.4"
                  (ly:format "/PageSize [~$ ~$]" paper-width paper-height)
                  "stavewright-device putdeviceprops pop"
                  "stavewright-device setdevice .setdefaultscreen"
                  "newpath fill"
                  (stavewright-engrave-ps-string tmp-name) "(r) file run"
                  "nulldevice mark /OutputFile (/dev/null) stavewright-device putdeviceprops pop"
                  "} stopped { cleartomark stop } if cleartomark stavewright-save restore } stopped"
                  ;; A failure says what Ghostscript would have printed: the error and its command.
                  (format #f "{ (~a failed ) print $error /errorname get ==only ( in ) print $error /command get =only () }"
                          marker)
                  (format #f "{ (~a done) } ifelse = flush" marker))
                 " "))
           (answer (stavewright-engrave-ghostscript-run job)))
      (if (equal? answer "done")
          (stavewright-engrave-move-pdf made near destination)
          (begin
            (stavewright-engrave-ghostscript-stop)
            (if (file-exists? made) (delete-file made))
            (ly:warning (G_ "`~a' failed (~a)\n") "gs"
                        (cond ((not answer) "it ended")
                              ((string-prefix? "failed " answer) (substring answer 7))
                              (else answer)))
            (throw 'ly-file-failed))))))

(if stavewright-engrave-ghostscript-kept
    (let* ((lily (resolve-module '(lily)))
           (original (module-ref lily 'postscript->pdf)))
      (module-set! lily 'postscript->pdf
                   (lambda (paper-width paper-height base-name tmp-name is-eps)
                     ;; Ghostscript's permissions hold for whole paths only.
                     (if (or is-eps (ly:get-option 'gs-api) (not (absolute-file-name? tmp-name)))
                         (original paper-width paper-height base-name tmp-name is-eps)
                         (stavewright-engrave-kept-postscript->pdf
                          paper-width paper-height base-name tmp-name))))))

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
;; Returns a thunk that puts the session's own fonts back, for the scores after this one.
(define (stavewright-engrave-svg-text-fonts)
  (let ((kept '()))
    (for-each
     (lambda (entry)
       (let ((value (cdddr entry)))
         (if (and (memq (car entry) '($defaultpaper $defaultlayout)) (ly:output-def? value))
             (let ((scope (ly:output-def-scope value)))
               (if (module-locally-bound? scope 'fonts)
                   (begin
                     (set! kept (cons (cons scope (module-ref scope 'fonts)) kept))
                     (module-define! scope 'fonts
                                     (make-default-fonts-tree
                                      (/ (ly:output-def-lookup value 'staff-height)
                                         (* 20 (ly:output-def-lookup value 'pt)))))))))))
     (@@ (lily) lilypond-declarations))
    (lambda ()
      (for-each (lambda (scope-and-fonts) (module-define! (car scope-and-fonts) 'fonts (cdr scope-and-fonts)))
                kept))))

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

;;; A child engraves up to STAVEWRIGHT_ENGRAVE_SCORES_PER_CHILD scores (by default 16) one after another, as
;;; LilyPond's own lilypond-all engraves the files of one command line: after each score its session ends
;;; (session-terminate puts back every module and session variable as declarations-init.ly left them) and the
;;; options are restored, so that no score sees another's definitions, staff size or paper. Unlike
;;; lilypond-all, the child keeps the fonts it has loaded (a font is the same whichever score asks for it, and
;;; the pages come out byte for byte the same): loading them again for every score was a third of a small
;;; score's time through the service.
;;; A score that fails ends its child, as does the last of its scores, a crash or a cancelling (the child's
;;; process group is killed); the next score then gets a fresh child. =1 forks a fresh child for every score.
;;; The child reads its requests from a pipe of its own and tells the worker on another that it has taken a
;;; request ("taken") and that a score succeeded ("done"); its standard input stays /dev/null and descriptor 3
;;; closed. A child that dies before it has taken a request was ended for the score before (a cancelling can
;;; come just after that score's outcome): the request goes to a fresh child.

(define stavewright-engrave-scores-per-child-by-default 16)

;; Where the worker was started, and where a child waits between two scores.
(define stavewright-engrave-home (getcwd))

(define stavewright-engrave-scores-per-child
  (let* ((switch (getenv "STAVEWRIGHT_ENGRAVE_SCORES_PER_CHILD"))
         (number (and switch (string->number switch))))
    (if (and (integer? number) (>= number 1)) number stavewright-engrave-scores-per-child-by-default)))

(define (stavewright-engrave-close-on-exec port)
  (fcntl port F_SETFD FD_CLOEXEC)
  port)

;; The end of a score as LilyPond's own lilypond-main ends its run: a failure ends the child with status 1;
;; so does a success when the child has no scores left, and otherwise the child says so and goes on.
(define (stavewright-engrave-score directory file formats replies last)
  (stavewright-engrave-mark "child")
  (chdir directory)
  (let* ((failed '())
         (settings (ly:all-options))
         (handler (lambda (key name) (set! failed (cons name failed))))
         (restore-fonts (lambda () #t)))
    (call-with-values (lambda () (stavewright-engrave-formats formats))
      (lambda (ps-formats svg resolution)
        (if resolution (ly:set-option 'resolution resolution))
        (if (and svg (null? ps-formats))
            ;; SVG pages alone: the backend as LilyPond sets it up when started with it, whose declarations
            ;; give the default paper the SVG backend's text fonts (put back once the score is done).
            (begin (ly:set-option 'backend 'svg)
                   (ly:set-option 'music-strings-to-paths #t)
                   (set! restore-fonts (stavewright-engrave-svg-text-fonts)))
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
                   (ly:check-expected-warnings)))
        (set! stavewright-engrave-ps-formats #f)
        (restore-fonts)))
    (stavewright-engrave-mark "exit")
    (cond ((pair? failed)
           (ly:error (G_ "failed files: ~S") (string-join failed))
           ((@@ (lily) ly:exit) 1 #f))
          (last ((@@ (lily) ly:exit) 0 #f))
          (else
           (ly:basic-progress (G_ "Success: compilation successfully completed"))
           (flush-all-ports)
           ;; Out of the score's directory before its outcome is told: the directory goes then.
           (chdir stavewright-engrave-home)
           (display "done\n" replies)
           (force-output replies)
           ;; What lilypond-all does between two files, but for the fonts: they stay loaded for the next
           ;; score (the pages come out the same), which saves loading them again score after score.
           ((@@ (lily) session-terminate))
           (for-each (lambda (setting) (ly:set-option (car setting) (cdr setting))) settings)
           (flush-all-ports)))))

(define (stavewright-engrave-child requests replies declarations-parsed)
  (setpgid 0 0)
  (close-port stavewright-engrave-reports)
  (let ((nothing (open-fdes "/dev/null" O_RDONLY)))
    (dup2 nothing 0)
    (close-fdes nothing))
  (sigaction SIGPIPE SIG_DFL)
  ;; As lilypond-all starts, after the fork.
  (ly:reset-all-fonts)
  (if (not declarations-parsed) (ly:parse-init "declarations-init.ly"))
  (let loop ((left stavewright-engrave-scores-per-child))
    (let ((line (read-line requests)))
      (if (eof-object? line) (primitive-exit 0))
      (display "taken\n" replies)
      (force-output replies)
      (let* ((fields (string-split line #\tab))
             (formats (and (= (length fields) 3) (caddr fields))))
        (stavewright-engrave-score (car fields) (cadr fields) formats replies (= left 1))
        (loop (1- left))))))

;; The worker's side: the child at work, its pipes, or #f.
(define stavewright-engrave-current #f)

(define (stavewright-engrave-fork declarations-parsed)
  (let* ((requests (pipe))
         (replies (pipe)))
    (for-each (lambda (port) (stavewright-engrave-close-on-exec port))
              (list (car requests) (cdr requests) (car replies) (cdr replies)))
    (let ((pid (primitive-fork)))
      (if (= pid 0)
          ;; Nothing thrown in the child may come back to the worker's loop in it: the child ends there.
          (catch #t
            (lambda ()
              (close-port (cdr requests))
              (close-port (car replies))
              (stavewright-engrave-child (car requests) (cdr replies) declarations-parsed))
            (lambda (key . arguments)
              (if (eq? key 'quit) (apply throw key arguments))
              (primitive-exit 1)))
          (begin
            ;; Here too, so that the group is there before it is reported; a child that has already ended
            ;; is no longer ours to move.
            (false-if-exception (setpgid pid pid))
            (stavewright-engrave-mark "forked")
            (close-port (car requests))
            (close-port (cdr replies))
            (set! stavewright-engrave-current (list pid (cdr requests) (car replies))))))))

;; Reaps the child at work and forgets it; returns its status.
(define (stavewright-engrave-reap)
  (let ((pid (car stavewright-engrave-current)))
    (close-port (cadr stavewright-engrave-current))
    (close-port (caddr stavewright-engrave-current))
    (set! stavewright-engrave-current #f)
    (cdr (waitpid pid))))

(define (stavewright-engrave-reply)
  (false-if-exception (read-line (caddr stavewright-engrave-current))))

;; Hands the request to the child at work, or to a fresh one; returns the child's first reply.
(define (stavewright-engrave-hand-over line declarations-parsed)
  (let ((fresh (not stavewright-engrave-current)))
    (if fresh (stavewright-engrave-fork declarations-parsed))
    (let ((reply (and (false-if-exception
                       (begin (display line (cadr stavewright-engrave-current))
                              (newline (cadr stavewright-engrave-current))
                              (force-output (cadr stavewright-engrave-current))
                              #t))
                      (stavewright-engrave-reply))))
      (if (or fresh (string? reply))
          reply
          (begin (stavewright-engrave-reap)
                 (stavewright-engrave-hand-over line declarations-parsed))))))

(define (stavewright-engrave-engrave line declarations-parsed)
  (let ((taken (stavewright-engrave-hand-over line declarations-parsed)))
    (if (equal? taken "taken")
        (begin
          (stavewright-engrave-report (format #f "started ~a" (car stavewright-engrave-current)))
          (if (equal? (stavewright-engrave-reply) "done")
              (stavewright-engrave-report-status 0)
              (stavewright-engrave-report-status (stavewright-engrave-reap))))
        (stavewright-engrave-report-status (stavewright-engrave-reap)))))

(define (stavewright-engrave-loop declarations-parsed)
  (let ((line (read-line (current-input-port))))
    (if (eof-object? line)
        (begin (if stavewright-engrave-current (stavewright-engrave-reap))
               (primitive-exit 0)))
    (stavewright-engrave-mark "request")
    (if (string-index line #\tab)
        (stavewright-engrave-engrave line declarations-parsed)
        (stavewright-engrave-report-status (* 2 256)))
    (stavewright-engrave-loop declarations-parsed)))

(define stavewright-engrave-declarations-once-by-default #t)

;; A child that has died shows as an error on the pipe, not as the end of the worker.
(sigaction SIGPIPE SIG_IGN)

(let* ((switch (getenv "STAVEWRIGHT_ENGRAVE_DECLARATIONS_ONCE"))
       (declarations-parsed (if switch
                                (string=? switch "1")
                                stavewright-engrave-declarations-once-by-default)))
  (if declarations-parsed (ly:parse-init "declarations-init.ly"))
  (stavewright-engrave-loop declarations-parsed))
